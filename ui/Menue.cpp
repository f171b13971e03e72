#include "ui/Menue.h"

#include "engine/FilesToOpen.h"
#include "ui/platform/Drops.h"
#include "ui/ErrorDisplay.h"
#include "ui/Merge.h"
#include "ui/Teilen.h"
#include "ui/platform/X11.h"
#include "ui_Menue.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QPainter>

#include <xcb/xcb.h>

namespace brixelon::ui {

TFrmTeiler* FrmTeiler = nullptr;

namespace {

// Qt drops a window manager's close request to a window that a modal dialog blocks; this
// one is taken from the X server first and closes the main window all the same.
class TCloseRequests : public QAbstractNativeEventFilter {
public:
    TCloseRequests()
    {
        if (xConnection()) {
            protocols_ = xAtom("WM_PROTOCOLS");
            deleteWindow_ = xAtom("WM_DELETE_WINDOW");
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !FrmTeiler || !QApplication::activeModalWidget())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* request = static_cast<const xcb_client_message_event_t*>(message);
        if (request->type != protocols_ || request->format != 32 || request->data.data32[0] != deleteWindow_ ||
            request->window != FrmTeiler->winId())
            return false;
        QMetaObject::invokeMethod(FrmTeiler, &QWidget::close, Qt::QueuedConnection);
        return true;
    }

private:
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
};

// From the top down: a box or input dialog first, then the dialog it stands on.
void cancelModalWindows()
{
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        modal->hide(); // a window of another kind, or a dialog that stayed
    }
}

// The program's windows on the screen: the main window, a dialog and what stands on it; not
// menus, pop-up lists or tool tips.
QList<QWidget*> shownWindows()
{
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog))
            shown << window;
    return shown;
}

// Those that the window manager did not bring back with the main window; asked once the
// window system's news of the others has come in.
void restoreMinimisedWindows()
{
    for (QWidget* window : shownWindows())
        if (window->isMinimized())
            window->showNormal();
}

// A window manager minimises the main window alone: a dialog left on the screen would stand
// there for a program that cannot be reached.
void minimiseWindows()
{
    for (QWidget* window : shownWindows())
        if (!window->isMinimized())
            window->showMinimized();
}

} // namespace

TFrmTeiler::TFrmTeiler(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::FrmTeiler>())
{
    ui_->setupUi(this);
    connect(ui_->BtnTeilen, &QPushButton::clicked, this, &TFrmTeiler::BtnTeilenClick);
    connect(ui_->BtnZusammen, &QPushButton::clicked, this, &TFrmTeiler::BtnZusammenClick);
    setFixedSize(size());
    setAcceptDrops(true);
}

TFrmTeiler::~TFrmTeiler() = default;

void TFrmTeiler::open(const std::vector<std::string>& files)
{
    TListDialog* opened = nullptr;
    showingErrors([&] {
        const brixelon::TOpenWith opening = brixelon::OpenWith(files);
        TListDialog* dialog = opening.window == brixelon::TWindow::Zusammenfuegen
                                  ? static_cast<TListDialog*>(FrmZusamm)
                                  : FrmSplit;
        QList<QByteArray> paths;
        for (const std::string& path : opening.files)
            paths << QByteArray::fromStdString(path);
        dialog->choose(paths);
        opened = dialog;
    });
    if (opened)
        showModal(opened);
}

// Files dropped here open as the desktop opens them, once the drop has ended: the dialog's
// modal showing would keep the program they came from waiting.
void TFrmTeiler::dragEnterEvent(QDragEnterEvent* event)
{
    if (!QApplication::activeModalWidget())
        acceptFiles(event);
}

void TFrmTeiler::dropEvent(QDropEvent* event)
{
    if (QApplication::activeModalWidget() || !acceptFiles(event))
        return;
    std::vector<std::string> files;
    for (const QByteArray& path : droppedFiles(event->mimeData()))
        files.push_back(path.toStdString());
    QMetaObject::invokeMethod(this, [this, files] { open(files); }, Qt::QueuedConnection);
}

void TFrmTeiler::BtnTeilenClick()
{
    showModal(FrmSplit);
}

void TFrmTeiler::BtnZusammenClick()
{
    showModal(FrmZusamm);
}

// While a dialog is open, a window manager may still minimise it, or a box on it: the main
// window then goes with it, and both come back together.
void TFrmTeiler::showModal(QDialog* dialog)
{
    qApp->installEventFilter(this);
    dialog->exec();
    qApp->removeEventFilter(this);
    activateWindow(); // not left to a window manager, which may be missing
}

bool TFrmTeiler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && watched != this)
        if (auto* window = qobject_cast<QWidget*>(watched); window && window->isWindow() && window->isMinimized())
            showMinimized();
    return QWidget::eventFilter(watched, event);
}

void TFrmTeiler::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized())
            minimiseWindows();
        else
            QMetaObject::invokeMethod(this, restoreMinimisedWindows, Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

void TFrmTeiler::closeEvent(QCloseEvent* event)
{
    cancelModalWindows();
    QWidget::closeEvent(event);
    emit closed();
}

void TFrmTeiler::paintEvent(QPaintEvent*)
{
    FormPaint();
}

// A silver dot at every odd column of every odd row.
void TFrmTeiler::FormPaint()
{
    QPolygon dots;
    for (int x = 1; x < width(); x += 2)
        for (int y = 1; y < height(); y += 2)
            dots << QPoint(x, y);
    QPainter painter(this);
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    painter.drawPoints(dots);
}

int runWindows(const std::vector<std::string>& files)
{
    TFrmTeiler mainWindow;
    FrmTeiler = &mainWindow;
    TFrmSplit split;
    FrmSplit = &split;
    TFrmZusamm zusamm;
    FrmZusamm = &zusamm;
    TCloseRequests closeRequests;
    qApp->installNativeEventFilter(&closeRequests);
    // Not left to Qt's quitting when the last window closes: with work still stopping under a
    // dialog, that quit can be lost, and the program would run on without a window. Queued,
    // so that it ends every loop still running, the dialogs' and the work's included.
    QObject::connect(&mainWindow, &TFrmTeiler::closed, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    mainWindow.show();
    if (!files.empty())
        QMetaObject::invokeMethod(&mainWindow, [&] { mainWindow.open(files); }, Qt::QueuedConnection);
    const int code = QApplication::exec();
    FrmTeiler = nullptr;
    FrmSplit = nullptr;
    FrmZusamm = nullptr;
    return code;
}

} // namespace brixelon::ui
