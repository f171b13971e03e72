// What a Qt Widgets program costs at the least before its first window shows: the yardstick
// of the windows' start in brixelon_window_bench.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLabel hello("Hallo Welt");
    hello.show();
    return QApplication::exec();
}
