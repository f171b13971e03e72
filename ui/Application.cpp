#include "ui/Application.h"

#include "ui/controls/Accessibility.h"
#include "ui/ErrorDisplay.h"
#include "ui/controls/FileNames.h"
#include "ui/controls/Pictures.h"
#include "ui/platform/Wayland.h"
#include "ui/platform/X11.h"

#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QPixmap>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <exception>

// The pictures live in a static library. Outside any namespace, as the macro's own function is.
static void initResources()
{
    Q_INIT_RESOURCE(brixelon);
}

namespace brixelon::ui {

namespace {

// The windows are laid out for this font in 8 points at 96 dpi; Liberation Sans has its metrics.
void useWindowFont()
{
    QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    QApplication::setFont(font);
}

// The program's icon in the sizes a window manager shows it in.
QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addPixmap(QPixmap::fromImage(ownPicture(QString(":/icons/brixelon-%1.png").arg(size))));
    return icon;
}

// Main windows and dialogs; not menus, pop-up lists or tool tips.
bool isPlacedWindow(const QWidget* widget)
{
    return widget->isWindow() && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog);
}

// Where a frame of this size stands centred on the screen.
QPoint centredFramePosition(QRect frame, const QScreen* screen)
{
    frame.moveCenter(screen->availableGeometry().center());
    return frame.topLeft();
}

// Looks for the frame a little while, and centres the window by it once it is there.
void centreWhenFramed(QWidget* window)
{
    auto* poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, tries = 0]() mutable {
        const QMargins extents = xFrameExtents(window->winId());
        if (!extents.isNull()) {
            QWindow* handle = window->windowHandle();
            // The window manager counts the screen's pixels; Qt places by its own, which are
            // larger when it scales.
            const QMargins frame = (QMarginsF(extents) / handle->devicePixelRatio()).toMargins();
            const QPoint framePosition = centredFramePosition(handle->geometry().marginsAdded(frame), handle->screen());
            handle->setPosition(framePosition + QPoint(frame.left(), frame.top()));
        }
        if (!extents.isNull() || ++tries == 40)
            poll->deleteLater();
    });
    poll->start(25);
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    initResources();
    setApplicationName("Brixelon");
    // The windows run as brixelon-fenster; a Wayland desktop finds their entry and icon by
    // this name, which it would otherwise take from the program's file.
    setDesktopFileName("brixelon");
    setWindowIcon(programIcon());
    setStyle(QStyleFactory::create("Windows"));
    useWindowFont();
    if (platformTexts_.load(QLocale(QLocale::German), "qtbase", "_",
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&platformTexts_);
    installEventFilter(this);
    installAccessibility();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        showError(failure);
        return false;
    }
}

bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && !event->spontaneous())
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && isPlacedWindow(widget) && !placed_.contains(widget))
            placeFirstShowing(widget);
    return QApplication::eventFilter(watched, event);
}

// Every window's first showing is centred on the screen by its outer size. A message box
// takes its final size only as it shows, and is centred once more by that. A window
// manager frames a window only once it maps it, and says so in a property of the window,
// which Qt may learn late: until then the client stands centred, and once more by the
// frame when that comes, within a second. Later showings stay where they were.
void TApplication::placeFirstShowing(QWidget* window)
{
    placed_.insert(window);
    connect(window, &QObject::destroyed, this, [this](QObject* gone) { placed_.remove(gone); });
    const auto centre = [window] { window->move(centredFramePosition(window->frameGeometry(), window->screen())); };
    centre();
    QTimer::singleShot(0, window, centre);
    if (xConnection())
        centreWhenFramed(window);
}

bool displayAvailable()
{
    // A platform that the caller chose, or a Wayland session, is Qt's to open.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((!platform.isEmpty() && !platform.startsWith("xcb")) ||
        (platform.isEmpty() && waylandDisplayAnswers()))
        return true;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && xDisplayAnswers())
        return true;
    const QString text = TApplication::tr("brixelon: Die Fenster brauchen eine grafische Anzeige, doch keine ist "
                                          "erreichbar (DISPLAY). „brixelon --help“ zeigt die Befehle ohne Fenster.\n");
    std::fputs(text.toUtf8().constData(), stderr);
    return false;
}

} // namespace brixelon::ui
