#include "ui/Application.h"

#include "ui/ErrorDisplay.h"

#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QStyleFactory>

#include <exception>

namespace {

// The windows are laid out for this font in 8 points at 96 dpi; Liberation Sans has its metrics.
void UseWindowFont()
{
    QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    QApplication::setFont(font);
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    Q_INIT_RESOURCE(brixelon); // the pictures live in a static library
    setApplicationName("Brixelon");
    setWindowIcon(QIcon(":/MAINICON.ico"));
    setStyle(QStyleFactory::create("Windows"));
    UseWindowFont();
    if (platformTexts_.load(QLocale(QLocale::German), "qtbase", "_",
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&platformTexts_);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        ShowError(QString::fromUtf8(failure.what()));
        return false;
    }
}
