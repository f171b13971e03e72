#include "ui/Application.h"

#include "engine/Locale.h"
#include "ui/controls/Accessibility.h"
#include "ui/ErrorDisplay.h"
#include "ui/controls/FileNames.h"
#include "ui/controls/Pictures.h"
#include "ui/platform/Wayland.h"
#include "ui/platform/X11.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPixmap>
#include <QPluginLoader>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <exception>

// The pictures live in a static library. Outside any namespace, as the macro's own function is;
// once, as early texts may need them before the application exists.
static void initResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(brixelon);
        return true;
    }();
    Q_UNUSED(registered);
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

// The language chosen at start, as Qt's translations name it.
QString chosenLanguage()
{
    return brixelon::Language() == brixelon::TLanguage::English ? "en" : "de";
}

// The windows' texts in the language chosen, from the program's resources.
bool loadOwnTexts(QTranslator& translator)
{
    return translator.load(":/translations/brixelon_" + chosenLanguage() + ".qm");
}

// A text said before the application exists, when no translator can be installed yet: looked
// up in the translation itself. `source` is marked for lupdate in the context TApplication.
QString earlyText(const char* source)
{
    initResources();
    static QTranslator translator;
    static const bool loaded = chosenLanguage() != "de" && loadOwnTexts(translator);
    const QString translated = loaded ? translator.translate("TApplication", source) : QString();
    return translated.isEmpty() ? QString::fromUtf8(source) : translated;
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

// The platforms that Qt tries in turn, each with its arguments after a ':': those that
// QT_QPA_PLATFORM lists, or Qt's own choice, which tries Wayland first where the session
// names it.
QStringList platformsToTry()
{
    const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!chosen.isEmpty())
        return chosen.split(u';', Qt::SkipEmptyParts);
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        return {"wayland", "xcb"};
    return {"xcb"};
}

// Where Qt looks for the platforms' plugins, as it will once the application is made.
QStringList platformPluginDirectories()
{
    QStringList directories;
    if (const QString given = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !given.isEmpty())
        directories << given;
    QStringList plugins = qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    plugins << QLibraryInfo::path(QLibraryInfo::PluginsPath) << QFileInfo("/proc/self/exe").canonicalPath();
    for (const QString& directory : std::as_const(plugins))
        directories << directory + "/platforms";
    return directories;
}

// Whether a plugin there is the platform `name`, which Qt finds by the names its metadata
// gives; the metadata is read from the file, which is not loaded.
bool platformPluginInstalled(const QString& name, const QStringList& directories)
{
    for (const QString& directory : directories)
        for (const QFileInfo& file : QDir(directory).entryInfoList(QDir::Files)) {
            if (!QLibrary::isLibrary(file.fileName()))
                continue;
            const QJsonObject metaData = QPluginLoader(file.filePath()).metaData();
            if (metaData.value("IID").toString() != "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3")
                continue;
            const QJsonArray keys = metaData.value("MetaData").toObject().value("Keys").toArray();
            for (const QJsonValue key : keys)
                if (key.toString().compare(name, Qt::CaseInsensitive) == 0)
                    return true;
        }
    return false;
}

// Why Qt cannot start on `platform`: its plugin is missing, or its display does not answer;
// nothing when it can. Qt would abort in either case.
QString whyNotStarting(const QString& platform, const QStringList& directories)
{
    const QString name = platform.section(u':', 0, 0).toLower();
    const bool wayland = name.startsWith("wayland");
    if (!platformPluginInstalled(name, directories))
        return wayland ? earlyText(QT_TRANSLATE_NOOP("TApplication", "%1: das Paket qt6-wayland ist nicht installiert"))
                             .arg(name)
                       : earlyText(QT_TRANSLATE_NOOP("TApplication", "%1: die Qt-Plattform ist nicht installiert"))
                             .arg(name);
    if (wayland && !waylandDisplayAnswers())
        return "WAYLAND_DISPLAY";
    if (name == "xcb" && !xDisplayAnswers())
        return "DISPLAY";
    return {};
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
    useChosenLanguage();
    installEventFilter(this);
    installAccessibility();
}

void TApplication::useChosenLanguage()
{
    removeTranslator(&ownTexts_);
    removeTranslator(&platformTexts_);
    const QString language = chosenLanguage();
    // The windows are written in German: only another language needs a translation of them.
    if (language != "de" && loadOwnTexts(ownTexts_))
        installTranslator(&ownTexts_);
    if (platformTexts_.load("qtbase_" + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&platformTexts_);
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
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && isPlacedWindow(widget) && !placed_.contains(widget))
            placeFirstShowing(widget);
        // The window's own showing comes after the widget's, which may fix its size (a message
        // box does), and just before it is mapped, when a window manager reads the frame's hints.
        if (auto* window = qobject_cast<QWindow*>(watched);
            window && (window->type() == Qt::Window || window->type() == Qt::Dialog) && xConnection())
            xAskForFrame(window);
    }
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
    const QStringList platforms = platformsToTry();
    const QStringList directories = platformPluginDirectories();
    QStringList reasons;
    for (qsizetype i = 0; i < platforms.size(); ++i) {
        const QString reason = whyNotStarting(platforms[i], directories);
        if (reason.isEmpty()) {
            // Qt starts on the first that can; those before it would only warn, in English.
            if (i > 0)
                qputenv("QT_QPA_PLATFORM", platforms.mid(i).join(u';').toLocal8Bit());
            return true;
        }
        reasons << reason;
    }
    if (reasons.isEmpty())
        reasons << "QT_QPA_PLATFORM";
    const QString text = earlyText(QT_TRANSLATE_NOOP("TApplication",
                                                      "brixelon: Die Fenster brauchen eine grafische Anzeige, doch "
                                                      "keine ist erreichbar (%1). „brixelon --help“ zeigt die Befehle "
                                                      "ohne Fenster.\n"))
                             .arg(reasons.join("; "));
    std::fputs(brixelon::ForTheTerminal(text.toStdString()).c_str(), stderr);
    return false;
}

} // namespace brixelon::ui
