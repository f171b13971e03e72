/*
 * Drives the main window and its dialogs as a user would and checks geometry, painted pixels,
 * focus, keys, modality, error boxes, start-up, drops and accessibility. One set of windows is
 * built in initTestCase, put into the globals FrmTeiler, FrmSplit and FrmZusamm and shared by the
 * tests; init shows and activates the main window before each. A modal dialog holds its caller
 * until it closes, so a test first sets up a watcher with WhenModal that notes what it sees and
 * closes the dialog, then opens it, and checks the notes afterwards. Start-up tests run the whole
 * program beside these windows and put the globals back.
 */
#include "Control.h"
#include "Drop.h"
#include "FailureBox.h"
#include "Modal.h"
#include "TestMain.h"

#include "ui/controls/BitBtn.h"
#include "ui/controls/DirectoryListBox.h"
#include "ui/ErrorDisplay.h"
#include "ui/controls/FileListBox.h"
#include "ui/Menue.h"
#include "ui/Merge.h"
#include "ui/controls/StaticText.h"
#include "ui/Teilen.h"
#include "ui/Work.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMetaEnum>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

using namespace brixelon::ui;

namespace {

// Colour of the grid's dots. The pixel tests need a window background that differs from it, or a
// dot could not be told from a gap.
const QColor Silver(0xC0, 0xC0, 0xC0);

// Through the window system, as a user's click comes: a window blocked by a modal dialog
// does not get it.
void ClickAt(QWidget* window, QPoint clientPos)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, clientPos);
}

// The click goes to the window and finds its widget by position, so the widget's centre is mapped
// into the window first: BtnTeilen, 217 x 41 at (8, 8), is clicked at (116, 28).
void Click(QWidget* widget)
{
    ClickAt(widget->window(), widget->mapTo(widget->window(), widget->rect().center()));
}

QString Where(QPoint p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

// What a modal dialog looked like while it was open; read in the timer, checked afterwards,
// so that a failed check never leaves the dialog open.
struct ModalSeen {
    // Each field starts at the value that fails its check, so that a reading that never took place
    // cannot pass.
    bool activeModal = false;
    bool mainWindowActive = true;
    bool mainButtonPressable = true;
};

// The class of `object` without its namespace.
QString classNameOf(const QObject* object)
{
    // The last part between "::" marks: "brixelon::ui::TFrmSplit" gives "TFrmSplit", and a name
    // without a namespace, such as "QMessageBox", stays whole.
    return QString(object->metaObject()->className()).section("::", -1);
}

// Shared pointers, because the watcher writes through them from the event loop after WatchDialog
// has returned. `opened` tells whether the dialog came at all; `seen` holds readings only if it
// did.
struct Opening {
    std::shared_ptr<bool> opened;
    std::shared_ptr<ModalSeen> seen;
};

// Started before the action that opens the dialog; reads what the user sees while it is up
// and closes it by its close button.
template <typename Dialog>
Opening WatchDialog()
{
    auto seen = std::make_shared<ModalSeen>();
    auto opened = WhenModal<Dialog>([seen](Dialog* dialog) {
        seen->activeModal = QApplication::activeModalWidget() == dialog && dialog->isModal();
        // Activation reaches a window some time after it shows, hence the wait. A dialog that does
        // not become active in time counts as a main window still active, and the check fails.
        seen->mainWindowActive = !QTest::qWaitForWindowActive(dialog) || FrmTeiler->isActiveWindow();
        // Pressed only, released off the buttons: were it not blocked, no dialog would open.
        QTest::mousePress(FrmTeiler->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          Control<TBitBtn>(FrmTeiler, "BtnZusammen")->geometry().center());
        // Read while the mouse button is still held; after the release the button would be up
        // again, blocked or not.
        seen->mainButtonPressable = Control<TBitBtn>(FrmTeiler, "BtnZusammen")->isDown();
        QTest::mouseRelease(FrmTeiler->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QTest::mouseClick(Control<TBitBtn>(dialog, "BtnSchliesen"), Qt::LeftButton);
    });
    return {opened, seen};
}

// Chooses the dialog's class at run time, for the tests whose data rows carry it as `join`.
Opening WatchDialog(bool join)
{
    return join ? WatchDialog<TFrmZusamm>() : WatchDialog<TFrmSplit>();
}

// Runs the program's start-up and event loop as main does, with `files` to open, and gives
// its exit code, 99 when nothing ended it within ten seconds; the test's own windows stand in
// the globals again afterwards.
int runWindowsProgram(const std::vector<std::string>& files = {})
{
    // The program that runs here puts windows of its own into the globals. Without the way back,
    // the next test would work on pointers to windows that are not the fixture's.
    TFrmTeiler* const fixture = FrmTeiler;
    TFrmSplit* const fixtureSplit = FrmSplit;
    TFrmZusamm* const fixtureZusamm = FrmZusamm;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    // Exit code 99 tells a program that hung from one that ended by itself with 0. The timer is
    // local, so once this function returns it can no longer end the event loop of a later test.
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    giveUp.start(10000);
    const int code = runWindows(files);
    FrmTeiler = fixture;
    FrmSplit = fixtureSplit;
    FrmZusamm = fixtureZusamm;
    return code;
}

} // namespace

// QTest calls initTestCase before the first test, init before each test and each data row, and
// cleanupTestCase at the end. The windows are made once, so focus, visibility and selection left
// by one test are what the next one finds, except for what init sets anew.
class MenueTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void mainWindowFrame();
    void mainWindowCentred();
    void controls_data();
    void controls();
    void infoTextIsCentred();
    void focusOnShowingAndTabOrder();

    void gridPixel_data();
    void gridPixel();
    void gridCoversFreeClientArea();
    void bevelLineLiesOverGrid();

    void buttonOpensDialogModally_data();
    void buttonOpensDialogModally();
    void accessKeys_data();
    void accessKeys();

    void fullStop_data();
    void fullStop();
    void failureInHandlerReachesErrorBox_data();
    void failureInHandlerReachesErrorBox();
    void failureInModalDialogKeepsItOpen();

    void startUpAndExitCode();
    void endsWhileDialogOpen_data();
    void endsWhileDialogOpen();
    void dialogsCentredOnScreen();
    void opensFilesAsTheDesktopHandsThemOver_data();
    void opensFilesAsTheDesktopHandsThemOver();
    void takesDropsOfLocalFilesOnly_data();
    void takesDropsOfLocalFilesOnly();
    void minimisingTheMainWindowTakesTheDialogAlong();
    void everyControlHasANameAndItsRole_data();
    void everyControlHasANameAndItsRole();

private:
    QImage renderedMainWindow() const;
    QColor background() const;

    // The current directory from initTestCase on. A test that changes it has to come back here
    // before its own directory is removed.
    QTemporaryDir workDir_;
    std::unique_ptr<TFrmTeiler> mainWindow_;
    std::unique_ptr<TFrmSplit> split_;
    std::unique_ptr<TFrmZusamm> zusamm_;
};

void MenueTest::initTestCase()
{
    // The dialogs list the current directory: an empty one keeps the machine's files out.
    QVERIFY(workDir_.isValid());
    QVERIFY(QDir::setCurrent(workDir_.path()));
    mainWindow_ = std::make_unique<TFrmTeiler>();
    split_ = std::make_unique<TFrmSplit>();
    zusamm_ = std::make_unique<TFrmZusamm>();
    // The globals only point; the windows belong to the unique_ptrs. Main window and tests meet
    // through them: a click on a main window button has to open the very dialog that stands here.
    FrmTeiler = mainWindow_.get();
    FrmSplit = split_.get();
    FrmZusamm = zusamm_.get();
}

void MenueTest::init()
{
    // Some tests hide the main window, so it is shown again each time. Keys and focus need it
    // active as well, and that comes through the event loop, after the call.
    FrmTeiler->show();
    FrmTeiler->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FrmTeiler));
}

void MenueTest::cleanupTestCase()
{
    // Cleared before the windows go, so that nothing that runs while they are destroyed finds a
    // global pointing at a window already gone.
    FrmTeiler = nullptr;
    FrmSplit = nullptr;
    FrmZusamm = nullptr;
    zusamm_.reset();
    split_.reset();
    mainWindow_.reset();
}

void MenueTest::mainWindowFrame()
{
    QCOMPARE(FrmTeiler->windowTitle(), QStringLiteral("Brixelon"));
    QCOMPARE(FrmTeiler->size(), QSize(233, 145));
    // Smallest and largest size both equal the size itself, so the window cannot be resized from
    // its frame.
    QCOMPARE(FrmTeiler->minimumSize(), QSize(233, 145));
    QCOMPARE(FrmTeiler->maximumSize(), QSize(233, 145));

    const Qt::WindowFlags flags = FrmTeiler->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
}

// By its outer size: the frame counts. The offscreen platform draws a frame of 2 px.
void MenueTest::mainWindowCentred()
{
    const QRect frame = FrmTeiler->frameGeometry();
    QVERIFY2(frame != FrmTeiler->geometry(), "no frame here to tell outer from client size");
    const QPoint screenCentre = FrmTeiler->screen()->availableGeometry().center();
    const QPoint offset = frame.center() - screenCentre;
    // One pixel either way is allowed, because a side of even length has no middle pixel and
    // center() rounds.
    QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
             qPrintable(Where(frame.center()) + " is not the screen's centre " + Where(screenCentre)));
}

void MenueTest::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    // Every control starts at 8 and is 217 wide, which leaves the same margin on the right: 8 +
    // 217 + 8 = 233, the width of the window.
    QTest::newRow("PnlTrennung") << "PnlTrennung" << QRect(8, 104, 217, 9) << QString();
    QTest::newRow("BtnTeilen") << "BtnTeilen" << QRect(8, 8, 217, 41) << "&Aufteilen";
    QTest::newRow("BtnZusammen") << "BtnZusammen" << QRect(8, 56, 217, 41) << "&Zusammenfügen";
    QTest::newRow("LblInfo") << "LblInfo" << QRect(8, 120, 217, 17) << "Brixelon 1999 Version 4";
}

void MenueTest::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    auto* control = FrmTeiler->findChild<QWidget*>(name);
    QVERIFY(control);
    QVERIFY(control->isVisible());
    QCOMPARE(control->geometry(), geometry);
    // Read as a property, so that one body serves widgets of different classes. A property that
    // does not exist reads as an empty string too, so an empty caption does not show whether the
    // widget has a text at all.
    QCOMPARE(control->property("text").toString(), caption);
}

void MenueTest::infoTextIsCentred()
{
    const QImage label = Control<TStaticText>(FrmTeiler, "LblInfo")->grab().toImage();
    // `left` starts beyond the last column and `right` before the first, so the first dark pixel
    // sets both; `right` still at -1 means that none was found.
    int left = label.width();
    int right = -1;
    // Inside the sunken frame only: its shadow lines are as dark as the text.
    for (int y = 2; y < label.height() - 2; ++y)
        for (int x = 2; x < label.width() - 2; ++x)
            if (qGray(label.pixel(x, y)) < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    QVERIFY2(right >= 0, "no text to be seen");
    const int marginLeft = left;
    // The last column is width - 1: with text from column 40 to 176 in an image 217 wide, the
    // margins are 40 and 217 - 1 - 176 = 40.
    const int marginRight = label.width() - 1 - right;
    QVERIFY2(std::abs(marginLeft - marginRight) <= 2,
             qPrintable(QStringLiteral("margins %1 and %2").arg(marginLeft).arg(marginRight)));
}

void MenueTest::focusOnShowingAndTabOrder()
{
    // A window of its own, because only one that was never shown tells where the focus goes at
    // first; the fixture's main window keeps what earlier tests gave it.
    TFrmTeiler fresh;
    fresh.show();
    fresh.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fresh));
    QCOMPARE(QApplication::focusWidget(), Control<TBitBtn>(&fresh, "BtnTeilen"));

    QStringList visited;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    visited << QApplication::focusWidget()->objectName();
    // Three steps forward from BtnTeilen show that the two buttons are the only stops and that the
    // order wraps round; the fourth entry is the step back with Shift+Tab.
    QCOMPARE(visited, QStringList({"BtnZusammen", "BtnTeilen", "BtnZusammen", "BtnTeilen"}));

    // A click on the framed text leaves the focus where it was.
    Control<TBitBtn>(&fresh, "BtnZusammen")->setFocus();
    Click(Control<TStaticText>(&fresh, "LblInfo"));
    QCOMPARE(QApplication::focusWidget(), Control<TBitBtn>(&fresh, "BtnZusammen"));
    QVERIFY(!Control<TStaticText>(&fresh, "LblInfo")->hasFocus());
}

QImage MenueTest::renderedMainWindow() const
{
    // A format without transparency makes every pixel opaque, so that its colour compares equal
    // with Silver and with the palette's opaque colours.
    return FrmTeiler->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor MenueTest::background() const
{
    // Asked of the palette instead of written down, so that the expected colour follows the style
    // and platform the test runs on.
    return FrmTeiler->palette().color(FrmTeiler->backgroundRole());
}

void MenueTest::gridPixel_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QString>("shows"); // "dot", "background" or "button face"

    // A dot stands where both coordinates are odd. In 233 x 145 pixels the last odd column is 231
    // and the last odd row 143, so column 232 and row 144 stay background.
    QTest::newRow("first dot") << QPoint(1, 1) << "dot";
    QTest::newRow("top-left corner") << QPoint(0, 0) << "background";
    QTest::newRow("left of first dot") << QPoint(0, 1) << "background";
    QTest::newRow("above first dot") << QPoint(1, 0) << "background";
    QTest::newRow("next dot in row") << QPoint(3, 1) << "dot";
    QTest::newRow("next dot in column") << QPoint(1, 3) << "dot";
    QTest::newRow("last dot of first row") << QPoint(231, 1) << "dot";
    QTest::newRow("right edge column") << QPoint(232, 1) << "background";
    QTest::newRow("last dot of first column") << QPoint(1, 143) << "dot";
    QTest::newRow("bottom edge row") << QPoint(1, 144) << "background";
    QTest::newRow("bottom-right dot") << QPoint(231, 143) << "dot";
    QTest::newRow("bottom-right corner") << QPoint(232, 144) << "background";
    // PnlTrennung covers rows 104 to 112 but paints only its line in rows 104 and 105. Below the
    // line the window's own grid goes on without a shift, so (9, 107) is a dot by the window's
    // coordinates.
    QTest::newRow("bevel, first row below line") << QPoint(9, 107) << "dot";
    QTest::newRow("bevel, between dots") << QPoint(10, 107) << "background";
    QTest::newRow("bevel, last row with dots") << QPoint(223, 111) << "dot";
    QTest::newRow("bevel, bottom row") << QPoint(223, 112) << "background";
    // These points have odd coordinates, (23, 27), (23, 75) and (19, 127), so a grid painted over
    // the controls would show a dot there instead of their face.
    QTest::newRow("under BtnTeilen") << QPoint(8 + 15, 8 + 19) << "button face";
    QTest::newRow("under BtnZusammen") << QPoint(8 + 15, 56 + 19) << "button face";
    QTest::newRow("under LblInfo") << QPoint(8 + 11, 120 + 7) << "button face";
}

void MenueTest::gridPixel()
{
    QFETCH(QPoint, pixel);
    QFETCH(QString, shows);

    const QImage image = renderedMainWindow();
    // grab() gives device pixels, so this also makes sure that one pixel of the image is one of
    // the form; at another scale the coordinates of the rows would point elsewhere.
    QCOMPARE(image.size(), QSize(233, 145));
    QVERIFY2(background() != Silver, "a silver background hides the grid");

    const QColor expected = shows == "dot"          ? Silver
                            : shows == "background" ? background()
                                                    : FrmTeiler->palette().color(QPalette::Button);
    QCOMPARE(image.pixelColor(pixel), expected);
}

// Every free pixel of the client area, so that a grid that stops short of an edge or shifts
// by one shows up.
void MenueTest::gridCoversFreeClientArea()
{
    const QImage image = renderedMainWindow();
    // Just the two rows of the line, not all nine of PnlTrennung, so that rows 106 to 112 are
    // checked for the grid as well.
    const QRect bevelLine(8, 104, 217, 2);
    const QList<QRect> covered = {Control<TBitBtn>(FrmTeiler, "BtnTeilen")->geometry(),
                                  Control<TBitBtn>(FrmTeiler, "BtnZusammen")->geometry(),
                                  Control<TStaticText>(FrmTeiler, "LblInfo")->geometry(), bevelLine};
    int checked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QPoint p(x, y);
            if (std::any_of(covered.begin(), covered.end(), [&](const QRect& r) { return r.contains(p); }))
                continue;
            const QColor expected = (x % 2 == 1 && y % 2 == 1) ? Silver : background();
            if (image.pixelColor(p) != expected)
                QFAIL(qPrintable(Where(p) + " is " + image.pixelColor(p).name() + ", expected " + expected.name()));
            ++checked;
        }
    QVERIFY(checked > 233 * 145 / 4);
}

void MenueTest::bevelLineLiesOverGrid()
{
    const QImage image = renderedMainWindow();
    // The style decides both colours, so they are taken from the line's first column. The test
    // asks only that they differ from each other, from the background and from the dots, and that
    // they hold over the whole width.
    const QColor shadow = image.pixelColor(8, 104);
    const QColor highlight = image.pixelColor(8, 105);
    QVERIFY(shadow != background() && shadow != Silver);
    QVERIFY(highlight != background() && highlight != Silver);
    QVERIFY(shadow != highlight);
    // Column 224 is the line's last: 8 + 217 - 1. Row 105 is odd, so the columns just outside, 7
    // and 225, fall on dots.
    for (int x = 8; x <= 224; ++x) {
        QCOMPARE(image.pixelColor(x, 104), shadow);
        QCOMPARE(image.pixelColor(x, 105), highlight);
    }
    // The grid goes on at both ends of the line.
    QCOMPARE(image.pixelColor(7, 105), Silver);
    QCOMPARE(image.pixelColor(225, 105), Silver);
}

void MenueTest::buttonOpensDialogModally_data()
{
    QTest::addColumn<bool>("join");
    QTest::newRow("Aufteilen opens FrmSplit") << false;
    QTest::newRow("Zusammenfügen opens FrmZusamm") << true;
}

void MenueTest::buttonOpensDialogModally()
{
    QFETCH(bool, join);
    QWidget* button = join ? static_cast<QWidget*>(Control<TBitBtn>(FrmTeiler, "BtnZusammen"))
                           : Control<TBitBtn>(FrmTeiler, "BtnTeilen");
    QDialog* dialog = join ? static_cast<QDialog*>(FrmZusamm) : FrmSplit;

    // Twice: the main window must take input again once the dialog has closed.
    for (int round = 1; round <= 2; ++round) {
        // Has to come before the click, which returns only once the watcher has closed the dialog;
        // by the next line `opened` is final.
        const Opening dialogOpening = WatchDialog(join);
        Click(button);
        QVERIFY2(*dialogOpening.opened, qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY(dialogOpening.seen->activeModal);
        QVERIFY(!dialogOpening.seen->mainWindowActive);
        QVERIFY2(!dialogOpening.seen->mainButtonPressable, "the main window took a click while the dialog was open");
        // Closed means hidden, not destroyed: the same dialog object is opened again in the second
        // round.
        QVERIFY(!dialog->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
}

void MenueTest::accessKeys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("join");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // The casts are needed, because a row's values must have the very type declared for their
    // column: Qt::AltModifier alone is an enumerator, not the flags type, and Qt::Key_A is no int.
    QTest::newRow("Alt+A") << "BtnTeilen" << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("Alt+Z") << "BtnTeilen" << int(Qt::Key_Z) << Qt::KeyboardModifiers(Qt::AltModifier) << true;
    // Without Alt the letter works as well, whichever button has the focus: the letter decides
    // which dialog opens, not the button it was typed on.
    QTest::newRow("A on its own button") << "BtnTeilen" << int(Qt::Key_A) << none << false;
    QTest::newRow("Z on the other button") << "BtnTeilen" << int(Qt::Key_Z) << none << true;
    QTest::newRow("A on the other button") << "BtnZusammen" << int(Qt::Key_A) << none << false;
    QTest::newRow("Z on its own button") << "BtnZusammen" << int(Qt::Key_Z) << none << true;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    QTest::newRow("Shift+A") << "BtnZusammen" << int(Qt::Key_A) << shift << false;
    QTest::newRow("Shift+Z") << "BtnTeilen" << int(Qt::Key_Z) << shift << true;
}

void MenueTest::accessKeys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, join);

    auto* focused = FrmTeiler->findChild<QWidget*>(focus);
    focused->setFocus();
    // The key is sent to this widget, so the focus has to have arrived first; otherwise the row
    // would test another case than its name says.
    QCOMPARE(QApplication::focusWidget(), focused);

    const Opening dialogOpening = WatchDialog(join);
    QTest::keyClick(focused, Qt::Key(key), modifiers);
    // The button clicks a moment after the key; the watch gives up after 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(*dialogOpening.opened, 7000);
    QVERIFY(dialogOpening.seen->activeModal);
    QVERIFY(!(join ? static_cast<QWidget*>(FrmZusamm) : FrmSplit)->isVisible());
}

void MenueTest::fullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    // The rows follow one rule: a stop is added when the last character's code is above that of
    // the stop, 46. So "/" (47), digits, ":" (58), "?" (63) and letters get one, while "-" (45),
    // "," (44), ")" (41), "!" (33) and the blank (32) do not.
    QTest::newRow("letter") << "Fehler" << "Fehler.";
    QTest::newRow("umlaut") << "Menü" << "Menü.";
    QTest::newRow("digit") << "Code 42" << "Code 42.";
    QTest::newRow("question mark") << "Wirklich?" << "Wirklich?.";
    QTest::newRow("colon") << "Grund:" << "Grund:.";
    QTest::newRow("slash, one above the stop") << "/tmp/" << "/tmp/.";
    QTest::newRow("single letter") << "a" << "a.";
    QTest::newRow("full stop") << "Fertig." << "Fertig.";
    QTest::newRow("only a full stop") << "." << ".";
    QTest::newRow("blank") << "Fertig " << "Fertig ";
    QTest::newRow("exclamation mark") << "Halt!" << "Halt!";
    QTest::newRow("comma") << "eins," << "eins,";
    QTest::newRow("hyphen") << "Teil-" << "Teil-";
    QTest::newRow("parenthesis") << "(siehe oben)" << "(siehe oben)";
    // There is no last character to look at here, and the text must come back empty rather than as
    // a lone stop.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("file cannot be opened")
        << QString::fromStdString(said::NotOpened("/x")) << BoxText(said::NotOpened("/x"));
}

void MenueTest::fullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(errorDisplayText(message), shown);
}

void MenueTest::failureInHandlerReachesErrorBox_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("file cannot be opened")
        << QString::fromStdString(said::NotOpened("/tmp/x")) << BoxText(said::NotOpened("/tmp/x"));
    QTest::newRow("already a sentence") << "Datei fehlt." << "Datei fehlt.";
    // A failure without a message still has to bring up the box, though with nothing in it.
    QTest::newRow("no text") << "" << "";
}

void MenueTest::failureInHandlerReachesErrorBox()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);

    QWidget window;
    auto* button = new QPushButton("Los", &window);
    int handled = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++handled;
        // The exception leaves the slot while the click is being delivered. The box, and `handled`
        // reaching 2 in the second round, show that it was caught on the way and that the window
        // still takes clicks.
        throw std::runtime_error(message.toStdString());
    });
    window.resize(100, 40);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // A second failure is shown as well: the program went on after the first.
    for (int round = 1; round <= 2; ++round) {
        QString text, title, buttonText;
        // These start at values that the checks below reject, so that a box whose readings were
        // not taken cannot pass.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        qsizetype buttons = 0;
        bool othersDisabled = false;
        const auto acted = WhenModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->buttons().size();
            if (!box->buttons().isEmpty())
                buttonText = box->buttons().first()->text();
            // Shown comes before the platform hands over the focus: on a loaded machine the
            // window behind is still active for a moment.
            othersDisabled = QTest::qWaitForWindowActive(box)
                && QApplication::activeModalWidget() == box && !window.isActiveWindow();
            // A box without an OK button is closed all the same; otherwise Click below would not
            // return and the checks would not get to report what was missing.
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                box->reject();
        });
        Click(button);
        QVERIFY2(*acted, qPrintable(QStringLiteral("no error box in round %1").arg(round)));
        QCOMPARE(handled, round);
        QCOMPARE(text, shown);
        QCOMPARE(title, QStringLiteral("Brixelon"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, 1);
        QCOMPARE(buttonText, QStringLiteral("OK"));
        QVERIFY(othersDisabled);
    }
}

void MenueTest::failureInModalDialogKeepsItOpen()
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* failing = new QPushButton("Fehler", &dialog);
    auto* other = new QPushButton("Weiter", &dialog);
    layout->addWidget(failing);
    layout->addWidget(other);
    QObject::connect(failing, &QPushButton::clicked, [] {
        throw std::runtime_error("Datei /tmp/x kann nicht erstellt werden");
    });
    int otherClicks = 0;
    QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });

    bool boxShown = false;
    bool openAfterBox = false;
    // Runs inside dialog.exec() and sets up a second watcher for the box before clicking.
    // Click(failing) comes back only after the box has closed, so `*box` is final on the next
    // line.
    const auto acted = WhenModal<QDialog>([&](QDialog* shown) {
        const auto box = WhenModal<QMessageBox>([](QMessageBox* b) { b->button(QMessageBox::Ok)->click(); });
        Click(failing);
        boxShown = *box;
        // The dialog has to have outlived the failure in its handler: still visible, and once more
        // the topmost modal window. The click on the other button then shows that it takes input
        // too.
        openAfterBox = shown->isVisible() && QApplication::activeModalWidget() == shown;
        Click(other);
        shown->reject();
    });
    const int result = dialog.exec();
    QVERIFY(*acted);
    QVERIFY(boxShown);
    QVERIFY(openAfterBox);
    QCOMPARE(otherClicks, 1);
    QCOMPARE(result, int(QDialog::Rejected));
}

void MenueTest::startUpAndExitCode()
{
    // Closing the last visible window ends the loop: the fixture's main window must not count.
    TFrmTeiler* const fixture = FrmTeiler;
    // Kept for comparison: the program has to fill the globals with windows of its own, and these
    // are the ones it must not leave there.
    TFrmSplit* const fixtureSplit = FrmSplit;
    TFrmZusamm* const fixtureZusamm = FrmZusamm;
    fixture->hide();

    bool seenRunning = false;
    bool windowsSet = false;
    bool dialogsHidden = false;
    QTimer watcher;
    // Looks again every 10 ms, because the program's windows come into being only after
    // runWindowsProgram has taken over. Until FrmTeiler is a new window and visible, a tick does
    // nothing.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!FrmTeiler || FrmTeiler == fixture || !FrmTeiler->isVisible())
            return;
        watcher.stop();
        seenRunning = true;
        windowsSet = FrmSplit && FrmSplit != fixtureSplit && FrmZusamm && FrmZusamm != fixtureZusamm;
        // Both dialogs are made at the start but stay hidden until a button opens them. A visible
        // one would also keep the event loop going after the main window has closed.
        dialogsHidden = FrmSplit && !FrmSplit->isVisible() && FrmZusamm && !FrmZusamm->isVisible();
        FrmTeiler->close();
    });
    watcher.start(10);
    const int code = runWindowsProgram();
    QVERIFY(seenRunning);
    QVERIFY(windowsSet);
    QVERIFY(dialogsHidden);
    QCOMPARE(code, 0);
}

void MenueTest::endsWhileDialogOpen_data()
{
    QTest::addColumn<bool>("join");
    QTest::addColumn<QString>("onTop"); // "", "box" (the warning) or "input"
    QTest::addColumn<QString>("topClass");

    // The warning comes when the dialog's button is clicked with no file selected; for the input
    // dialog the steps below select the file first.
    QTest::newRow("split dialog") << false << "" << "TFrmSplit";
    QTest::newRow("split dialog with the warning box") << false << "box" << "QMessageBox";
    QTest::newRow("join dialog with the warning box") << true << "box" << "QMessageBox";
    QTest::newRow("join dialog with the input dialog") << true << "input" << "QInputDialog";
}

// What a taskbar's close request does while a dialog is open: the main window is closed,
// though blocked, and everything that is open closes as if cancelled.
void MenueTest::endsWhileDialogOpen()
{
    QFETCH(bool, join);
    QFETCH(QString, onTop);
    QFETCH(QString, topClass);

    QTemporaryDir files;
    QVERIFY(files.isValid());
    // One file is enough to give the dialog's list a row 0 to select.
    QFile file(files.filePath("a.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Set before the program starts, because its dialogs list the directory that is current then.
    QVERIFY(QDir::setCurrent(files.path()));
    TFrmTeiler* const fixture = FrmTeiler;
    fixture->hide();

    // Null until their step is done, so they also tell the timer below how far the test has come.
    QPointer<QDialog> dialog;
    QPointer<QWidget> top;
    int dialogResult = -1;
    QString closedOver;
    bool everythingHidden = false;
    QTimer steps;
    // One step for each tick that finds its condition met: open the dialog; if something is to lie
    // on top, click the dialog's own button; once the wanted window is the topmost modal one,
    // close the main window. Ticks in between change nothing.
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (!FrmTeiler || FrmTeiler == fixture || !FrmTeiler->isVisible())
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!dialog) {
            dialog = join ? static_cast<QDialog*>(FrmZusamm) : FrmSplit;
            QObject::connect(dialog, &QDialog::finished, [&](int result) { dialogResult = result; });
            // Queued, because the click returns only when the dialog closes. Called directly, it
            // would hold this handler inside the dialog's event loop, and the later steps could
            // not run.
            QMetaObject::invokeMethod(join ? Control<TBitBtn>(FrmTeiler, "BtnZusammen")
                                           : Control<TBitBtn>(FrmTeiler, "BtnTeilen"),
                                      &QPushButton::click, Qt::QueuedConnection);
        } else if (modal == dialog && !onTop.isEmpty() && !top) {
            auto* list = dialog->findChild<QListWidget*>("LstDatei");
            if (onTop == "input")
                list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
            // Marks the step as done. While the dialog is still topmost neither branch applies, so
            // the button is not clicked a second time.
            top = dialog; // until the box or input dialog shows
            QMetaObject::invokeMethod(dialog->findChild<QPushButton*>(join ? "BtnZusamm" : "BtnTeilen"),
                                      &QPushButton::click, Qt::QueuedConnection);
        } else if (modal && (onTop.isEmpty() ? modal == dialog : modal != dialog)) {
            // Stopped before close(), which may run events, so that no further tick begins a step
            // while the windows are going.
            steps.stop();
            top = modal;
            closedOver = classNameOf(modal);
            FrmTeiler->close();
            // Read straight after close(), because everything has to be hidden by the time it
            // returns, not at some later turn of the event loop.
            everythingHidden = !FrmTeiler->isVisible() && !dialog->isVisible() && !top->isVisible();
        }
    });
    steps.start(10);
    const int code = runWindowsProgram();
    // Back before `files` goes out of scope and removes its directory, which would leave the tests
    // that follow in a current directory that no longer exists.
    QVERIFY(QDir::setCurrent(workDir_.path()));
    QCOMPARE(closedOver, topClass);
    QCOMPARE(code, 0);
    QVERIFY(everythingHidden);
    QCOMPARE(dialogResult, int(QDialog::Rejected));
}

// By the outer size, the first time: the offscreen platform draws a frame of its own.
void MenueTest::dialogsCentredOnScreen()
{
    for (QDialog* dialog : {static_cast<QDialog*>(FrmSplit), static_cast<QDialog*>(FrmZusamm)}) {
        // The finding is left on the dialog as a property and checked after exec(): a QVERIFY that
        // failed in here would return before reject() and leave the dialog open. A frame equal to
        // the client area counts as a failure too, as it could not tell the two sizes apart.
        const auto shown = WhenModal<QDialog>([](QDialog* open) {
            const QRect frame = open->frameGeometry();
            const QPoint offset = frame.center() - open->screen()->availableGeometry().center();
            if (frame == open->geometry() || std::abs(offset.x()) > 1 || std::abs(offset.y()) > 1)
                qWarning("%s: frame %d,%d %dx%d", qPrintable(open->windowTitle()), frame.x(), frame.y(),
                         frame.width(), frame.height());
            else
                open->setProperty("centred", true);
            open->reject();
        });
        dialog->exec();
        QVERIFY(*shown);
        QVERIFY2(dialog->property("centred").toBool(), qPrintable(dialog->windowTitle()));
    }
}

void MenueTest::opensFilesAsTheDesktopHandsThemOver_data()
{
    QTest::addColumn<bool>("dropped"); // on the main window; else given at the start
    QTest::addColumn<QStringList>("given");
    // "TFrmZusamm: A.000 A.001": the dialog, showing the files' directory, with these selected;
    // else the error box's text. %1: the files' directory.
    QTest::addColumn<QString>("seen");

    // Every case comes twice with the same outcome: whether the files are dropped or given at the
    // start must not change what opens.
    for (const bool dropped : {false, true}) {
        const char* how = dropped ? "dropped" : "at the start";
        // Two pieces given select just those two, although A.002 lies beside them; the first piece
        // given alone selects all three.
        QTest::addRow("pieces of a set, %s", how) << dropped << QStringList{"A.001", "A.000"} << "TFrmZusamm: A.000 A.001";
        QTest::addRow("a lone first piece, %s", how) << dropped << QStringList{"A.000"} << "TFrmZusamm: A.000 A.001 A.002";
        QTest::addRow("one other file, %s", how) << dropped << QStringList{"NOTIZ.TXT"} << "TFrmSplit: NOTIZ.TXT";
        QTest::addRow("a file beside a set, %s", how)
            << dropped << QStringList{"A.000", "NOTIZ.TXT"}
            << "Datei %1/NOTIZ.TXT ist kein Teil eines Satzes mit den übrigen Dateien.";
    }
}

void MenueTest::opensFilesAsTheDesktopHandsThemOver()
{
    QFETCH(bool, dropped);
    QFETCH(QStringList, given);
    QFETCH(QString, seen);

    QTemporaryDir files;
    QVERIFY(files.isValid());
    // A temporary path may lead through a symbolic link. The resolved one is used throughout,
    // because it is compared with the directory the dialog lists and with the path in the error's
    // text.
    const QString directory = QDir(files.path()).canonicalPath();
    for (const char* name : {"A.000", "A.001", "A.002", "NOTIZ.TXT"}) {
        QFile file(directory + '/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(name) > 0);
    }
    // The same files in the two forms needed: paths in the file system's encoding for the start,
    // addresses for the drop.
    std::vector<std::string> paths;
    QList<QUrl> urls;
    for (const QString& name : given) {
        paths.push_back(QFile::encodeName(directory + '/' + name).toStdString());
        urls << QUrl::fromLocalFile(directory + '/' + name);
    }

    QString shown;
    bool mainWindowShown = false;
    // Waits for a modal widget of whatever kind, because a row may expect either a dialog or the
    // error box; what came is put into one string that the row can be compared with.
    const auto acted = WhenModal<QWidget>([&](QWidget* modal) {
        mainWindowShown = FrmTeiler->isVisible();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown = box->text();
        } else if (auto* list = modal->findChild<TFileListBox*>("LstDatei")) {
            QStringList selected;
            for (const QListWidgetItem* item : list->selectedItems())
                selected << item->text();
            // The selection need not come in the order of the list, while the rows expect the
            // names sorted.
            selected.sort();
            const QByteArray listed = modal->findChild<TDirectoryListBox*>("LstVerzeichnis")->directory();
            shown = QString("%1: %2").arg(classNameOf(modal), selected.join(' '));
            // Deviations are added to the text only when there are some. One comparison then
            // covers directory, current file and focus as well, and its message says which of them
            // was wrong.
            if (listed != QFile::encodeName(directory) || list->currentFilePath().isEmpty())
                shown += " in " + QFile::decodeName(listed) + ", current " + QFile::decodeName(list->currentFilePath());
            // The keys go on from the files chosen.
            if (modal->focusWidget() != list)
                shown += ", focus on " + (modal->focusWidget() ? modal->focusWidget()->objectName() : "nothing");
        }
        // After a drop only the dialog has to go, since the fixture's window stays in use. At the
        // start the program's own main window is closed, which takes the dialog along and ends the
        // event loop.
        if (dropped)
            modal->close();
        else
            FrmTeiler->close();
    });
    if (dropped) {
        // The drop only reports that it was taken; the dialog opens later from the event loop,
        // hence the waiting. The second wait lets it close before the next row begins.
        QVERIFY(DropUrls(FrmTeiler, urls));
        QTRY_VERIFY(*acted);
        QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
    } else {
        // Left visible, the fixture's window would keep the program's event loop from ending when
        // its own last window closes.
        FrmTeiler->hide();
        QCOMPARE(runWindowsProgram(paths), 0);
        QVERIFY(*acted);
    }
    // arg() on a text without a place marker prints a warning, so it is used only for the rows
    // that name the directory.
    QCOMPARE(shown, seen.contains("%1") ? seen.arg(directory) : seen);
    QVERIFY2(mainWindowShown, "the main window was not shown beneath");
}

void MenueTest::takesDropsOfLocalFilesOnly_data()
{
    QTest::addColumn<QStringList>("urls");

    QTest::newRow("a web address") << QStringList{"https://example.org/A.000"};
    // One address that is not local makes the whole drop refused; the local file is not taken on
    // its own.
    QTest::newRow("a local file and a web address") << QStringList{"file:///etc/hostname", "https://example.org/A.000"};
    QTest::newRow("no address at all") << QStringList();
}

void MenueTest::takesDropsOfLocalFilesOnly()
{
    QFETCH(QStringList, urls);

    QList<QUrl> dropped;
    for (const QString& url : urls)
        dropped << QUrl(url);
    QVERIFY(!DropUrls(FrmTeiler, dropped));
    QTest::qWait(100); // what a taken drop would open comes from the event loop
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// Minimised from its frame while a dialog is open, the main window takes the dialog along and,
// restored, brings it back.
void MenueTest::minimisingTheMainWindowTakesTheDialogAlong()
{
    bool dialogMinimised = false;
    bool dialogBack = false;
    const auto acted = WhenModal<TFrmSplit>([&](TFrmSplit* dialog) {
        FrmTeiler->showMinimized();
        // The dialog follows through events of the window system, so they are handled before its
        // state is read.
        QCoreApplication::processEvents();
        dialogMinimised = dialog->isMinimized();
        FrmTeiler->showNormal();
        QTest::qWait(50); // restored once the window system has told of the main window
        dialogBack = dialog->isVisible() && !dialog->isMinimized();
        dialog->reject();
    });
    Click(Control<TBitBtn>(FrmTeiler, "BtnTeilen"));
    QVERIFY(*acted);
    QVERIFY(dialogMinimised);
    QVERIFY(dialogBack);
}

void MenueTest::everyControlHasANameAndItsRole_data()
{
    QTest::addColumn<QString>("window");
    // The window, then each control by its name: "Name: role: what assistive technology says"
    QTest::addColumn<QStringList>("controls");

    // The list is compared whole and in order: the form first, then its children as findChildren
    // gives them. A new control with one of the known name prefixes needs its entry here, in its
    // place. The names are spoken ones, so "&Aufteilen" appears without its "&".
    QTest::newRow("main window") << "main"
                                 << QStringList{"FrmTeiler: Window: Brixelon", "PnlTrennung: Separator: Trennlinie",
                                                "BtnTeilen: Button: Aufteilen", "BtnZusammen: Button: Zusammenfügen",
                                                "LblInfo: StaticText: Brixelon 1999 Version 4"};
    // What both dialogs have in common; it stands between the dialog itself and the button and
    // help text of its own.
    const QStringList lists{"LstLaufwerk: ComboBox: Laufwerksliste", "LstVerzeichnis: List: Verzeichnisliste",
                            "LstDatei: List: Dateiliste", "BtnSchliesen: Button: Schließen"};
    QTest::newRow("split dialog") << "split"
                                  << QStringList{"FrmSplit: Dialog: Brixelon: Teilen"} + lists +
                                         QStringList{"BtnTeilen: Button: Datei aufteilen",
                                                     "LblHilfe: StaticText: Mit den Laufwerks-, …"};
    QTest::newRow("join dialog") << "join"
                                 << QStringList{"FrmZusamm: Dialog: Brixelon: Zusammenfügen"} + lists +
                                        QStringList{"BtnZusamm: Button: Dateien zusammenfügen",
                                                    "LblHilfe: StaticText: Dateien, die mit …"};
    QTest::newRow("progress window") << "progress"
                                     << QStringList{"FrmProgress: Dialog: Brixelon",
                                                    "LblTask: StaticText: Datei daten.bin wird aufgeteilt",
                                                    "BarProgress: ProgressBar: Fortschritt",
                                                    "LblState: StaticText: 0,0 von 0,0 MB", "BtnCancel: Button: Abbrechen"};
}

// As a screen reader learns them: every control of the form has a name and the role of its kind.
void MenueTest::everyControlHasANameAndItsRole()
{
    QFETCH(QString, window);
    QFETCH(QStringList, controls);

    TFrmProgress progress(FrmTeiler, "Datei %1 wird aufgeteilt", "daten.bin");
    // Puts the first state into the window, so that LblState has the text its row expects, "0,0
    // von 0,0 MB".
    progress.showProgress(0, 0, 0);
    QWidget* form = window == "main"    ? static_cast<QWidget*>(FrmTeiler)
                    : window == "split" ? static_cast<QWidget*>(FrmSplit)
                    : window == "join"  ? static_cast<QWidget*>(FrmZusamm)
                                        : &progress;
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    QStringList told;
    // findChildren leaves out the form itself, so it is put in front.
    for (QWidget* widget : QList<QWidget*>{form} + form->findChildren<QWidget*>()) {
        // Names the form's own controls by their prefixes; the widgets that Qt makes inside them,
        // such as the viewport of a list, do not match and are passed over.
        static const QRegularExpression control("^(Frm|Btn|Lbl|Lst|Pnl|Bar)");
        // The progress window has the main window as its parent, so a search from FrmTeiler finds
        // the progress window's controls as well; comparing the window keeps them out of the main
        // window's list.
        if (!control.match(widget->objectName()).hasMatch() || widget->window() != form)
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QString name = accessible->text(QAccessible::Name);
        // Cut at the last blank at or before position 20, so that no word is split. In the split
        // dialog's help text that blank is at 19, which leaves "Mit den Laufwerks-,".
        if (name.size() > 60) // the help texts: their beginning is enough
            name = name.left(name.lastIndexOf(' ', 20)) + " …";
        told << QString("%1: %2: %3").arg(widget->objectName(), roles.valueToKey(accessible->role()), name);
    }
    QCOMPARE(told, controls);
}

BRIXELON_TEST_MAIN(MenueTest)

#include "MenueTest.moc"

