#include "ui/Application.h"
#include "ui/Menue.h"

int main(int argc, char** argv)
{
    if (!DisplayAvailable())
        return 1;
    TApplication application(argc, argv);
    return Hauptprogramm();
}
