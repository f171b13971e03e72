#include "Control.h"
#include "DialogTestTools.h"
#include "FailureBox.h"
#include "Modal.h"
#include "TestMain.h"

#include "engine/FileStream.h"
#include "ui/controls/BitBtn.h"
#include "ui/controls/FileListBox.h"
#include "ui/Merge.h"
#include "ui/Teilen.h"
#include "ui/Work.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fstream>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

using namespace brixelon::ui;

using namespace dialogtest;

namespace {

constexpr qint64 Step = brixelon::TFileStream::CopyStep;
// Far more than the engines write in the few seconds a test gives them.
constexpr qint64 Large = qint64(16) << 30;

// Stands in for an engine: `steps` copy steps, `stepMs` apart, then the failure if one is
// given; stopped when its Progress says so, as the engines are, unless it is past the point
// where they no longer stop.
class StandIn {
public:
    StandIn(int steps, int stepMs, std::optional<std::string> failingPath = std::nullopt)
        : steps_(steps), stepMs_(stepMs), failingPath_(std::move(failingPath))
    {
    }

    void run(const brixelon::Progress& progress)
    {
        running = true;
        ++runs;
        const qint64 total = steps_ * Step;
        for (int step = 1; step <= steps_; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stepMs_));
            if (!progress(step * Step, total)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(cleanUpMs));
                running = false;
                if (heedsStop)
                    throw brixelon::EStopped();
                completed = true;
                return;
            }
        }
        running = false;
        if (failingPath_)
            throw brixelon::EFCreateError(*failingPath_, ENOSPC);
        completed = true;
    }

    int cleanUpMs = 0; // what a stop takes to remove what the work made, or to end it complete
    bool heedsStop = true;
    // The flags and the counter are atomic because the working thread writes them while the
    // watch's timer reads them in the GUI thread.
    std::atomic<bool> running{false};
    std::atomic<bool> completed{false};
    std::atomic<int> runs{0};
    QStringList call; // what the dialog handed over; read once the click has returned

private:
    int steps_;
    int stepMs_;
    std::optional<std::string> failingPath_;
};

// The split or the join dialog, for the rows of one test that serve both.
class Subject {
public:
    // Just one of the two pointers gets set, and the other methods branch on `split_`; any kind
    // other than "split" opens the join.
    Subject(const QString& kind, const QString& directory)
    {
        if (kind == "split")
            split_ = dialogAt<TFrmSplit>(directory);
        else
            join_ = dialogAt<TFrmZusamm>(directory);
    }

    // The cast gives both arms of the conditional a common type; the two dialog classes have none
    // of their own.
    QDialog* window() const { return split_ ? static_cast<QDialog*>(split_.get()) : join_.get(); }
    TFileListBox* files() const { return Control<TFileListBox>(window(), "LstDatei"); }

    // Takes the engine's place; the call's arguments are kept in `standIn.call`.
    void replaceEngine(const std::shared_ptr<StandIn>& standIn)
    {
        if (split_)
            split_->Aufteilen = [standIn](const std::string& path, const brixelon::Progress& progress) {
                standIn->call = QStringList{QString::fromStdString(path)};
                standIn->run(progress);
            };
        else
            join_->Zusammenfuegen = [standIn](const std::string& path, const std::vector<std::string>& names,
                                              const std::string& target, const brixelon::Progress& progress,
                                              const brixelon::TSetCheck&, const brixelon::TChecksumRule&) {
                standIn->call = QStringList{QString::fromStdString(path)};
                for (const std::string& name : names)
                    standIn->call << QString::fromStdString(name);
                standIn->call << "->" + QString::fromStdString(target);
                standIn->run(progress);
            };
    }

    // Presses the action button; a join is given `target` as its name.
    void start(const QString& target = "ziel.bin")
    {
        // A split asks for no name, so `target` goes unused here.
        if (split_) {
            QTest::mouseClick(Control<TBitBtn>(split_.get(), "BtnTeilen"), Qt::LeftButton);
            return;
        }
        // The name is asked for by a modal dialog that opens inside the click below, so the answer
        // has to be arranged before the click.
        const auto answered = WhenModal<QInputDialog>([target](QInputDialog* input) {
            QLineEdit* edit = input->findChild<QLineEdit*>();
            type(edit, target);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QTest::mouseClick(Control<TBitBtn>(join_.get(), "BtnZusamm"), Qt::LeftButton);
        // A failing QVERIFY leaves only this method: the row counts as failed, but the calling
        // test carries on.
        QVERIFY(*answered);
    }

    // What the progress window says the work is.
    QString task(const QString& source, const QString& target = "ziel.bin") const
    {
        return split_ ? QString("Datei %1 wird aufgeteilt").arg(source)
                      : QString("Dateien werden zu %1 zusammengefügt").arg(target);
    }

private:
    std::unique_ptr<TFrmSplit> split_;
    std::unique_ptr<TFrmZusamm> join_;
};

// What the watch noted of the progress window. Most fields are taken once, at first sight;
// `states` and `highestBar` go on growing with each later look. WorkWatch::see fills the struct by
// position, so the order of the fields matters.
struct SeenProgress {
    qint64 afterMs = -1; // since the click
    QString title;
    QString task;
    QStringList buttons;
    Qt::WindowModality modality = Qt::NonModal;
    bool centred = false;
    QStringList states; // the line under the bar, each text once, in order
    int highestBar = -1;
    QString toolTip; // the task line's
    bool taskFits = false;
};

// Taken while the box is open. Both flags have to be false for a box that comes after the progress
// window and the hourglass have gone.
struct SeenErrorBox {
    QString title;
    QString text;
    bool progressStillShown = false;
    bool busyCursor = false;
};

bool progressShown()
{
    // Searches all top-level widgets, not just the active one, since a progress window left behind
    // a message box counts as shown too.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<TFrmProgress*>(window) && window->isVisible())
            return true;
    return false;
}

// Looks on while one click runs: what the progress window showed and when, the message boxes
// (closed again), and, while a stand-in works, the hourglass and the owner's repainting. It does
// `answer` to the progress window once it has seen it shown for `answerAfterMs`.
class WorkWatch {
public:
    using Answer = std::function<void(TFrmProgress*)>;
    WorkWatch(QWidget* owner, std::shared_ptr<StandIn> standIn = {}, Answer answer = {}, int answerAfterMs = 0)
        : owner_(owner), standIn_(std::move(standIn)), answer_(std::move(answer)), answerAfterMs_(answerAfterMs)
    {
        owner_->installEventFilter(&paints_);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        clock_.start();
        timer_.start(10);
    }

    // Stays empty if the progress window was never seen, which is what short work has to lead to.
    std::optional<SeenProgress> progress;
    QList<SeenErrorBox> boxes;
    bool hourglassMissed = false; // while the stand-in worked
    int paintsWhileWorking() const { return paints_.count; }

private:
    struct PaintCounter : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && counting)
                ++count;
            // False passes the event on, so the owner still paints itself.
            return false;
        }
        bool counting = false;
        int count = 0;
    };

    void poll()
    {
        const bool working = standIn_ && standIn_->running;
        // The update only asks for a repaint; the paint event arrives if the GUI thread gets back
        // to its event loop. A count above zero therefore shows that the work does not block the
        // dialog. A missed hourglass stays noted even if the cursor is right at the next look.
        if (working) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            hourglassMissed = hourglassMissed || !cursor || cursor->shape() != Qt::WaitCursor;
            owner_->update();
        }
        // Paints before the start and after the end of the work would prove nothing, so they are
        // not counted.
        paints_.counting = working;

        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
            // The surroundings are noted before the box is closed, for closing it lets the click
            // go on.
            boxes << SeenErrorBox{box->windowTitle(), box->text(), progressShown(),
                                  QGuiApplication::overrideCursor() != nullptr};
            // Without this the box would wait for a user and the click would not return. Closing
            // it at once also makes for one entry per box.
            box->done(0);
        } else if (auto* window = qobject_cast<TFrmProgress*>(modal); window && window->isVisible()) {
            see(window);
        }
    }

    void see(TFrmProgress* window)
    {
        // First sight: the fixed properties are taken and the time for the answer is set, counted
        // from now and not from the click.
        if (!progress) {
            progress = SeenProgress{clock_.elapsed(), window->windowTitle(),
                                    Control<QLabel>(window, "LblTask")->text(), {},
                                    window->windowModality(), false, {}, -1, {}, false};
            for (const QPushButton* button : window->findChildren<QPushButton*>())
                progress->buttons << button->text();
            const QPoint offset = window->frameGeometry().center() - window->screen()->availableGeometry().center();
            // One pixel of difference is allowed, as the centres of odd and even sizes do not fall
            // on the same point.
            progress->centred = offset.manhattanLength() <= 1;
            const QLabel* line = Control<QLabel>(window, "LblTask");
            progress->toolTip = line->toolTip();
            // Compares the width of the text as drawn with the room inside the label, so a name
            // that was not shortened enough is noticed.
            progress->taskFits = line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width();
            answerAt_ = clock_.elapsed() + answerAfterMs_;
        }
        // On an empty list the index is -1, for which value() gives an empty string, so the first
        // text that is not empty gets added. Only the last entry is compared: a text that returned
        // after another one would be listed again.
        if (progress->states.value(progress->states.size() - 1) != Control<QLabel>(window, "LblState")->text())
            progress->states << Control<QLabel>(window, "LblState")->text();
        progress->highestBar = std::max(progress->highestBar, Control<QProgressBar>(window, "BarProgress")->value());
        if (answer_ && clock_.elapsed() >= answerAt_) {
            // Emptied before the call, so that the answer is given once even if a poll comes in
            // while it is still running.
            const Answer answer = std::exchange(answer_, {});
            answer(window);
        }
    }

    QWidget* owner_;
    std::shared_ptr<StandIn> standIn_;
    Answer answer_;
    int answerAfterMs_;
    qint64 answerAt_ = 0;
    PaintCounter paints_;
    QElapsedTimer clock_;
    // Declared last and so destroyed first: no poll can come once the other members are going.
    QTimer timer_;
};

void clickAbbrechen(TFrmProgress* window)
{
    QTest::mouseClick(Control<QPushButton>(window, "BtnCancel"), Qt::LeftButton);
}

void pressEscape(TFrmProgress* window)
{
    QTest::keyClick(window, Qt::Key_Escape);
}

void pressEnter(TFrmProgress* window)
{
    QTest::keyClick(window, Qt::Key_Return);
}

// As the frame's close button asks: through the window system, so that the window sees a
// close event that did not come from the program.
void closeByFrame(TFrmProgress* window)
{
    QCloseEvent event;
    QCoreApplication::sendEvent(window->windowHandle(), &event);
}

// What a user does to the progress window, by the name its test rows give.
WorkWatch::Answer gesture(const QString& name)
{
    if (name == "Esc")
        return pressEscape;
    if (name == "Enter")
        return pressEnter;
    if (name == "frame")
        return closeByFrame;
    return clickAbbrechen; // its one button, whatever it says

}

// A file of `size` bytes that takes no room on the disk.
void makeSparse(const QString& path, qint64 size)
{
    QFile file(path);
    // Ends the whole program, since a QVERIFY in a helper would leave only the helper and the test
    // would go on without its file.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        qFatal("cannot make %s", qPrintable(path));
}

// A row for each dialog, in the column "kind".
void addSplitAndJoin()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("split") << "split";
    QTest::newRow("join") << "join";
}

// While this object lives, every new thread asks for a stack larger than the room left in the
// address space, which is plenty for the work itself: no thread can be started, whatever
// other threads meanwhile give back, and no stack of an ended thread is small enough to serve.
class NoThreads {
public:
    NoThreads()
    {
        constexpr std::size_t Room = std::size_t{64} << 20;
        if (pthread_getattr_default_np(&before_) != 0)
            qFatal("no default thread attributes");
        pthread_attr_t huge;
        if (pthread_getattr_default_np(&huge) != 0 || pthread_attr_setstacksize(&huge, 16 * Room) != 0 ||
            pthread_setattr_default_np(&huge) != 0)
            qFatal("cannot make the threads' stacks large");
        pthread_attr_destroy(&huge);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        if (pages <= 0 || getrlimit(RLIMIT_AS, &limitBefore_) != 0)
            qFatal("no address space to limit");
        const rlimit limit{static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE)) + Room, limitBefore_.rlim_max};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            qFatal("cannot limit the address space");
    }
    ~NoThreads()
    {
        setrlimit(RLIMIT_AS, &limitBefore_);
        pthread_setattr_default_np(&before_);
        pthread_attr_destroy(&before_);
    }
    NoThreads(const NoThreads&) = delete;
    NoThreads& operator=(const NoThreads&) = delete;

private:
    pthread_attr_t before_{};
    rlimit limitBefore_{};
};

// The threads of this process.
int threadCount()
{
    // Linux keeps one directory per thread there, so the entries without "." and ".." are the
    // threads.
    return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

class WorkTest : public DialogTest {
    Q_OBJECT

private slots:
    void progressText_data();
    void progressText();
    void progressWindowOnlyForLongWork_data();
    void progressWindowOnlyForLongWork();
    void abbrechenStopsRealWork_data();
    void abbrechenStopsRealWork();
    void abbrechenWaitsForTheCleanUpAndTakesNoInput_data();
    void abbrechenWaitsForTheCleanUpAndTakesNoInput();
    void longNamesAreShortenedInTheMiddle_data();
    void longNamesAreShortenedInTheMiddle();
    void failureShowsBoxOnceProgressWindowHasGone_data();
    void failureShowsBoxOnceProgressWindowHasGone();
    void workWithoutThreadsIsDoneHere_data();
    void workWithoutThreadsIsDoneHere();
    void stopTooLateLeavesTheWindowSayingTheWorkIsComplete_data();
    void stopTooLateLeavesTheWindowSayingTheWorkIsComplete();
    // Last: it ends the application's event loop.
    void endingApplicationStopsWork_data();
    void endingApplicationStopsWork();

private:
    // A directory on a disk for the large files: a memory file system would fill the memory.
    QString diskScratch();
    // Holds the directory until the next diskScratch() call or the end of the test object;
    // QTemporaryDir then deletes it with what is in it.
    std::unique_ptr<QTemporaryDir> disk_;
};

QString WorkTest::diskScratch()
{
    disk_ = std::make_unique<QTemporaryDir>("/var/tmp/brixelon-work-XXXXXX");
    if (!disk_->isValid())
        qFatal("no scratch directory in /var/tmp");
    // Links in the path are resolved here, so the dialog is opened at the real directory.
    return QDir(disk_->path()).canonicalPath();
}

void WorkTest::progressText_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");

    // The numbers are in German style, with a decimal comma and dots between thousands, and a MB
    // is 1,000,000 bytes.
    QTest::newRow("start") << qint64(0) << qint64(5'000'000'000) << qint64(0) << "0,0 von 5.000,0 MB";
    QTest::newRow("one decimal, rounded")
        << qint64(1'405'068) << qint64(2'147'483'647) << qint64(600) << "1,4 von 2.147,5 MB";
    QTest::newRow("no estimate before a second has passed")
        << qint64(500'000'000) << qint64(1'000'000'000) << qint64(999) << "500,0 von 1.000,0 MB";
    // The estimate takes the rate so far: a quarter done in 1 s leaves three quarters, so 3 s.
    QTest::newRow("estimate from a second on")
        << qint64(250'000'000) << qint64(1'000'000'000) << qint64(1000) << "250,0 von 1.000,0 MB, noch etwa 0:03";
    QTest::newRow("seconds with two digits")
        << qint64(250'000'000) << qint64(1'000'000'000) << qint64(14'000) << "250,0 von 1.000,0 MB, noch etwa 0:42";
    // 200 MB took 181.25 s, and the 800 MB left take four times as long: 725 s, or 12:05.
    QTest::newRow("minutes") << qint64(200'000'000) << qint64(1'000'000'000) << qint64(181'250)
                             << "200,0 von 1.000,0 MB, noch etwa 12:05";
    // Three times 1250 s is 3750 s, or 1:02:30; hours appear only once there are any, and the
    // minutes then get two digits.
    QTest::newRow("an hour and more") << qint64(250'000'000) << qint64(1'000'000'000) << qint64(1'250'000)
                                      << "250,0 von 1.000,0 MB, noch etwa 1:02:30";
    // The last MB needs about 10 ms at this rate. Rounding up keeps 0:00 for the moment when
    // nothing is left, as in the next row.
    QTest::newRow("part of a second left is a second")
        << qint64(999'000'000) << qint64(1'000'000'000) << qint64(10'000) << "999,0 von 1.000,0 MB, noch etwa 0:01";
    QTest::newRow("at the end") << qint64(700'000'000) << qint64(700'000'000) << qint64(3000)
                                << "700,0 von 700,0 MB, noch etwa 0:00";
    // With zero bytes done the rate is zero and a division by it would give no time, so the text
    // stays without an estimate.
    QTest::newRow("nothing done after a second: no rate yet")
        << qint64(0) << qint64(700'000'000) << qint64(3000) << "0,0 von 700,0 MB";
}

void WorkTest::progressText()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, text);

    // Qualified because the test's own slot of the same name hides the function under test.
    QCOMPARE(brixelon::ui::progressText(done, total, elapsedMs), text);
}

void WorkTest::progressWindowOnlyForLongWork_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<bool>("window");

    // The short rows take about 100 ms and the long ones 1.5 s, well to either side of the half
    // second after which the window may show.
    QTest::newRow("short split") << "split" << 4 << 25 << false;
    QTest::newRow("short join") << "join" << 4 << 25 << false;
    QTest::newRow("long split") << "split" << 15 << 100 << true;
    QTest::newRow("long join") << "join" << 15 << 100 << true;
}

void WorkTest::progressWindowOnlyForLongWork()
{
    QFETCH(QString, kind);
    QFETCH(int, steps);
    QFETCH(int, stepMs);
    QFETCH(bool, window);

    scratch_->writeRandom("daten.000", Full); // a whole set, which the join takes without a question
    scratch_->writeRandom("daten.001", 10);
    Subject subject(kind, scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(subject.window()));
    QVERIFY(perform(subject.files(), kind == "split" ? QStringList{"daten.000"} : QStringList{"daten.000", "Shift+daten.001"}));
    auto standIn = std::make_shared<StandIn>(steps, stepMs);
    subject.replaceEngine(standIn);
    const QStringList before = snapshot(scratch_->path());

    WorkWatch watch(subject.window(), standIn);
    subject.start();

    // The join's path is that of daten.001, the entry chosen last, while the names come in the
    // order of the set.
    const QStringList call = kind == "split" ? QStringList{scratch_->path("daten.000")}
                                             : QStringList{scratch_->path("daten.001"), "daten.000", "daten.001", "->ziel.bin"};
    QCOMPARE(standIn->call, call);
    QVERIFY(standIn->completed);
    QVERIFY(!watch.hourglassMissed);
    QVERIFY2(watch.paintsWhileWorking() > 0, "the dialog did not repaint while the work ran");
    QCOMPARE(watch.boxes.size(), 0);
    QCOMPARE(snapshot(scratch_->path()), before);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!progressShown());
    QVERIFY(subject.window()->isVisible());
    if (!window) {
        QVERIFY2(!watch.progress, "short work showed the progress window");
        return;
    }
    // The window system hands the activation back some time after the progress window has closed,
    // so this is waited for.
    QTRY_COMPARE(QApplication::activeWindow(), subject.window());

    QVERIFY(watch.progress);
    const SeenProgress seen = *watch.progress;
    // Only the lower bound is checked, as a loaded machine may show the window later.
    QVERIFY2(seen.afterMs >= 500, qPrintable(QString("shown after %1 ms").arg(seen.afterMs)));
    QCOMPARE(seen.title, QString("Brixelon"));
    QCOMPARE(seen.task, subject.task("daten.000"));
    QCOMPARE(seen.buttons, QStringList{"Abbrechen"});
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QVERIFY(seen.centred);
    QVERIFY(seen.highestBar > 0);
    // 15 steps of 2 MiB: 31.5 MB; the time left shows once the work has run for a second.
    const QRegularExpression early("^\\d+,\\d von 31,5 MB$");
    const QRegularExpression estimated("^\\d+,\\d von 31,5 MB, noch etwa 0:0\\d$");
    QVERIFY2(!seen.states.filter(early).isEmpty(), qPrintable(seen.states.join(" | ")));
    QVERIFY2(!seen.states.filter(estimated).isEmpty(), qPrintable(seen.states.join(" | ")));
    // Filtering keeps the order, so equality shows two things: each text fits one of the two
    // patterns, and no text without an estimate follows one with it.
    QCOMPARE(seen.states.filter(early) + seen.states.filter(estimated), seen.states);
}

void WorkTest::abbrechenStopsRealWork_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("escape");

    QTest::newRow("split, Abbrechen clicked") << "split" << false;
    QTest::newRow("split, Esc") << "split" << true;
    QTest::newRow("join, Abbrechen clicked") << "join" << false;
    QTest::newRow("join, Esc") << "join" << true;
}

void WorkTest::abbrechenStopsRealWork()
{
    QFETCH(QString, kind);
    QFETCH(bool, escape);

    // Here the real engines work. The sparse source is far too large to be finished, so the work
    // can end in time only by being stopped.
    const QString directory = diskScratch();
    makeSparse(directory + "/gross.bin", Large);
    QFile old(directory + "/ziel.bin"); // what a join's target held before
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("alt") == 3);
    old.close();
    QFile small(directory + "/klein.txt");
    QVERIFY(small.open(QIODevice::WriteOnly) && small.write("klein") == 5);
    small.close();
    Subject subject(kind, directory);
    QVERIFY(QTest::qWaitForWindowExposed(subject.window()));
    QVERIFY(click(subject.files(), "gross.bin"));
    // Taken after all files are made and before the click, so a piece or a temporary file that the
    // stop leaves behind shows as a difference.
    const QStringList before = entriesOf(directory);
    const QStringList listed = texts(subject.files());

    {
        // The block ends this watch before the second work starts, which gets a watch of its own.
        // With no delay given, the stop is asked for at the first sight of the window.
        WorkWatch watch(subject.window(), {}, escape ? pressEscape : clickAbbrechen);
        subject.start();

        QVERIFY(watch.progress);
        QCOMPARE(watch.progress->task, subject.task("gross.bin"));
        QCOMPARE(watch.boxes.size(), 0);
    }
    QVERIFY(!progressShown());
    QCOMPARE(entriesOf(directory), before); // hidden temporary files included
    // A stopped join must leave the earlier target with its contents, not emptied and not half
    // written.
    QCOMPARE(readFile(directory + "/ziel.bin"), QByteArray("alt"));
    QCOMPARE(QFileInfo(directory + "/gross.bin").size(), Large);
    QVERIFY(!QGuiApplication::overrideCursor());

    // The dialog as it was, and ready for the next work.
    QVERIFY(subject.window()->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), subject.window());
    QCOMPARE(texts(subject.files()), listed);
    QCOMPARE(selectedTexts(subject.files()), QStringList{"gross.bin"});
    // This watch has no answer to give, so the second work runs to its end.
    WorkWatch watch(subject.window());
    QVERIFY(click(subject.files(), "klein.txt"));
    subject.start("neu.txt");
    QCOMPARE(watch.boxes.size(), 0);
    // A loaded machine may take half a second to sync even these few bytes: then the progress
    // window shows, but for the new work.
    if (watch.progress)
        QCOMPARE(watch.progress->task, subject.task("klein.txt", "neu.txt"));
    // Five bytes fit into a single piece, so the split's first piece holds the whole file.
    QCOMPARE(readFile(directory + (kind == "split" ? "/klein.000" : "/neu.txt")), QByteArray("klein"));
}

void WorkTest::abbrechenWaitsForTheCleanUpAndTakesNoInput_data()
{
    addSplitAndJoin();
}

// A large split takes seconds to remove its pieces once stopped. Meanwhile the progress window
// says so and is the only one that takes input, and nothing clicked or typed starts anything,
// then or afterwards.
void WorkTest::abbrechenWaitsForTheCleanUpAndTakesNoInput()
{
    QFETCH(QString, kind);

    scratch_->writeRandom("daten.bin", 10);
    Subject subject(kind, scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(subject.window()));
    QVERIFY(click(subject.files(), "daten.bin"));
    // Ten seconds of work, far more than is needed: the run is meant to end by the stop.
    auto standIn = std::make_shared<StandIn>(100, 100);
    // Leaves ample time for the look that is taken 300 ms after the click on Abbrechen.
    standIn->cleanUpMs = 1500;
    subject.replaceEngine(standIn);

    // The starting values of `shown`, `abbrechenEnabled` and `shownAfterEscape` are the wrong
    // ones, so the checks below fail if the look never takes place.
    struct {
        bool shown = false;
        QString state;
        bool abbrechenEnabled = true;
        bool shownAfterEscape = false;
    } during;
    QWidget* dialog = subject.window();
    auto* action = dialog->findChild<QPushButton*>(kind == "split" ? "BtnTeilen" : "BtnZusamm");
    std::optional<ModalWatch> inputs; // from the work's start on, when the join's name is given
    WorkWatch watch(dialog, standIn, [&](TFrmProgress* window) {
        // Built only now because it refuses input dialogs, and start() needs one to enter the
        // join's name.
        inputs.emplace(ModalWatch::RefuseInput);
        clickAbbrechen(window);
        // With the window as its context the call is dropped if the window is destroyed first, so
        // it cannot touch a dead widget.
        QTimer::singleShot(300, window, [&, window] {
            during.shown = window->isVisible();
            during.state = Control<QLabel>(window, "LblState")->text();
            during.abbrechenEnabled = Control<QPushButton>(window, "BtnCancel")->isEnabled();
            // Through the window system, as a user's click comes.
            QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              action->mapTo(dialog, action->rect().center()));
            // The stop is already under way; a second request must not make the window vanish
            // before the clean-up is done.
            QTest::keyClick(window, Qt::Key_Escape);
            during.shownAfterEscape = window->isVisible();
        });
    });
    subject.start();
    QTest::qWait(300); // time for a click kept back to come

    QVERIFY(during.shown);
    QCOMPARE(during.state, QString("Wird abgebrochen …"));
    QVERIFY(!during.abbrechenEnabled);
    QVERIFY(during.shownAfterEscape);
    QVERIFY(!standIn->running);
    // One run in all: neither the click on the dialog behind nor the second Esc started another.
    QCOMPARE(standIn->runs.load(), 1);
    QVERIFY(inputs);
    QCOMPARE(inputs->refusedInputs(), 0);
    QCOMPARE(textsOf(inputs->boxes()), QStringList());
    QCOMPARE(watch.boxes.size(), 0);
    QVERIFY(!progressShown());
    QVERIFY(!QGuiApplication::overrideCursor());
}

void WorkTest::longNamesAreShortenedInTheMiddle_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name"); // of the source, or of the join's target
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");

    // 150 letters make the text too wide for the window, yet the names stay at 166 and 164
    // characters, below the usual limit of 255 bytes for a file name.
    const QString middle(150, 'x');
    QTest::newRow("split") << "split" << "Anfang-" + middle + "-Ende.bin" << "Datei Anfang-"
                           << "-Ende.bin wird aufgeteilt";
    QTest::newRow("join") << "join" << "Ziel-" + middle + "-Ende.zip" << "Dateien werden zu Ziel-"
                          << "-Ende.zip zusammengefügt";
}

void WorkTest::longNamesAreShortenedInTheMiddle()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, start);
    QFETCH(QString, end);

    // A split names its source in the progress text and a join its target, so for the join only
    // the target is long.
    const QString source = kind == "split" ? name : QString("daten.bin");
    scratch_->writeRandom(source, 10);
    Subject subject(kind, scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(subject.window()));
    QVERIFY(click(subject.files(), source));
    auto standIn = std::make_shared<StandIn>(10, 100);
    subject.replaceEngine(standIn);

    WorkWatch watch(subject.window(), standIn);
    subject.start(name);

    QVERIFY(watch.progress);
    const QString task = watch.progress->task;
    // The cut has to fall inside the name: the sentence around it and the name's beginning and
    // end, with the extension, stay readable.
    QVERIFY2(task.startsWith(start) && task.endsWith(end) && task.contains("…"), qPrintable(task));
    QVERIFY2(watch.progress->taskFits, qPrintable(task));
    // The whole name, which the shortened line no longer gives, is still to be had from the tool
    // tip.
    QCOMPARE(watch.progress->toolTip, name);
}

void WorkTest::failureShowsBoxOnceProgressWindowHasGone_data()
{
    addSplitAndJoin();
}

void WorkTest::failureShowsBoxOnceProgressWindowHasGone()
{
    QFETCH(QString, kind);

    scratch_->writeRandom("daten.bin", 10);
    Subject subject(kind, scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(subject.window()));
    QVERIFY(click(subject.files(), "daten.bin"));
    // The engines take paths as bytes, so the name is put into the file system's encoding first.
    const std::string failing = QFile::encodeName(scratch_->path("daten.000")).toStdString();
    // 800 ms of work before the failure, so the progress window is up when it comes.
    auto standIn = std::make_shared<StandIn>(8, 100, failing);
    subject.replaceEngine(standIn);

    WorkWatch watch(subject.window(), standIn);
    subject.start();

    QVERIFY(watch.progress);
    QCOMPARE(watch.boxes.size(), 1);
    const SeenErrorBox box = watch.boxes.first();
    QCOMPARE(box.title, QString("Brixelon"));
    QCOMPARE(box.text, BoxText(said::NotCreated(scratch_->path("daten.000").toStdString()), said::NoSpace));
    QVERIFY2(!box.progressStillShown, "the error box came while the progress window was still shown");
    QVERIFY(!box.busyCursor);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(subject.window()->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), subject.window());
    QCOMPARE(selectedTexts(subject.files()), QStringList{"daten.bin"});
}

void WorkTest::workWithoutThreadsIsDoneHere_data()
{
    addSplitAndJoin();
}

// Where no thread can be started, neither the window's worker nor the engine's, the real work
// is done all the same, in the calling thread, and the dialog is ready afterwards.
void WorkTest::workWithoutThreadsIsDoneHere()
{
    QFETCH(QString, kind);

    const int count = 9; // enough for the split to want threads of its own
    QByteArray whole;
    for (int k = 0; k < count; ++k)
        whole += scratch_->writeRandom(QString("daten.%1").arg(k, 3, 10, QChar('0')), k < count - 1 ? Full : 5);
    if (kind == "split") {
        QVERIFY(QFile::rename(scratch_->path("daten.000"), scratch_->path("quelle.000")));
        QFile source(scratch_->path("daten.bin"));
        QVERIFY(source.open(QIODevice::WriteOnly) && source.write(whole) == whole.size());
        source.close();
        for (int k = 1; k < count; ++k)
            QVERIFY(QFile::remove(scratch_->path(QString("daten.%1").arg(k, 3, 10, QChar('0')))));
    }
    Subject subject(kind, scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(subject.window()));
    QVERIFY(perform(subject.files(), kind == "split" ? QStringList{"daten.bin"} : QStringList{"daten.000", "Shift+daten.008"}));

    WorkWatch watch(subject.window());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^QThread::start: Thread creation error"));
    {
        const NoThreads none;
        pthread_t thread;
        QVERIFY(pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0);
        subject.start();
    }

    QCOMPARE(watch.boxes.size(), 0);
    QVERIFY(!progressShown());
    QVERIFY(!QGuiApplication::overrideCursor());
    if (kind == "join") {
        QVERIFY2(readFile(scratch_->path("ziel.bin")) == whole, "the joined file is not the pieces' bytes");
    } else {
        for (int k = 0; k < count; ++k)
            QVERIFY2(readFile(scratch_->path(QString("daten.%1").arg(k, 3, 10, QChar('0')))) == whole.mid(k * Full, Full),
                     qPrintable(QString("piece %1").arg(k)));
    }
    QVERIFY(subject.window()->isVisible());
}

void WorkTest::stopTooLateLeavesTheWindowSayingTheWorkIsComplete_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("heeds");   // the work stops when asked to
    QTest::addColumn<QString>("stop");  // how the user asks for the stop
    QTest::addColumn<QString>("close"); // how he closes the window then

    QTest::newRow("split, Abbrechen, Schließen clicked") << "split" << false << "Abbrechen" << "Schließen";
    QTest::newRow("split, Esc, Enter") << "split" << false << "Esc" << "Enter";
    QTest::newRow("split, frame, Esc") << "split" << false << "frame" << "Esc";
    QTest::newRow("join, Abbrechen, frame") << "join" << false << "Abbrechen" << "frame";
    QTest::newRow("join, Esc, Schließen clicked") << "join" << false << "Esc" << "Schließen";
    QTest::newRow("join, frame, Enter") << "join" << false << "frame" << "Enter";
    QTest::newRow("split that stops") << "split" << true << "Abbrechen" << "";
    QTest::newRow("join that stops") << "join" << true << "frame" << "";
}

// Past the point where it no longer stops, the work ends complete though the user asked for a
// stop: the window that said "Wird abgebrochen …" stays and says so, until he closes it. Work
// that did stop leaves no such window.
void WorkTest::stopTooLateLeavesTheWindowSayingTheWorkIsComplete()
{
    QFETCH(QString, kind);
    QFETCH(bool, heeds);
    QFETCH(QString, stop);
    QFETCH(QString, close);

    scratch_->writeRandom("daten.bin", 10);
    Subject subject(kind, scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(subject.window()));
    QVERIFY(click(subject.files(), "daten.bin"));
    auto standIn = std::make_shared<StandIn>(100, 100);
    standIn->cleanUpMs = 500;
    standIn->heedsStop = heeds;
    subject.replaceEngine(standIn);

    // What the window shows once the work has ended, after time enough to change.
    struct {
        bool shown = false;
        QString state;
        QString button;
        bool enabled = false;
        bool fits = false; // the whole sentence, on its line
        bool busyCursor = true;
        bool closedByTest = false;
    } after;
    std::optional<qint64> endedAt;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!endedAt && standIn->runs == 1 && !standIn->running)
            endedAt = clock.elapsed();
        if (!endedAt || clock.elapsed() < *endedAt + 300)
            return;
        auto* window = qobject_cast<TFrmProgress*>(QApplication::activeModalWidget());
        if (clock.elapsed() > *endedAt + 10'000) { // not closed by the gesture: a test must not hang
            poll.stop();
            after.closedByTest = window != nullptr;
            if (window)
                window->done(0);
            return;
        }
        if (after.shown || !window || !window->isVisible())
            return;
        const QLabel* state = Control<QLabel>(window, "LblState");
        const QPushButton* button = Control<QPushButton>(window, "BtnCancel");
        after = {true,
                 state->text(),
                 button->text(),
                 button->isEnabled(),
                 state->fontMetrics().horizontalAdvance(state->text()) <= state->contentsRect().width(),
                 QGuiApplication::overrideCursor() != nullptr,
                 false};
        gesture(close)(window);
    });
    poll.start(10);
    WorkWatch watch(subject.window(), standIn, gesture(stop), 200);
    subject.start();
    poll.stop();

    const QString sentence = kind == "split" ? QString("Das Aufteilen war schon abgeschlossen.")
                                             : QString("Das Zusammenfügen war schon abgeschlossen.");
    QVERIFY(watch.progress);
    QCOMPARE(standIn->completed.load(), !heeds);
    // Seen while the window was still shown: the gesture did not close it.
    QVERIFY2(watch.progress->states.contains("Wird abgebrochen …"), qPrintable(watch.progress->states.join(" | ")));
    QCOMPARE(watch.boxes.size(), 0);
    QVERIFY(!progressShown());
    QVERIFY(!QGuiApplication::overrideCursor());
    if (heeds) {
        QVERIFY2(!after.shown, "the window stayed after the work had stopped");
        QVERIFY2(!watch.progress->states.contains(sentence), qPrintable(watch.progress->states.join(" | ")));
    } else {
        QVERIFY2(after.shown, "the window went with the work, which had not stopped");
        QCOMPARE(after.state, sentence);
        QCOMPARE(after.button, QString("Schließen"));
        QVERIFY(after.enabled);
        QVERIFY(after.fits);
        QVERIFY2(!after.busyCursor, "the hourglass stayed over the finished work");
        QVERIFY2(!after.closedByTest, qPrintable(close + " did not close the window"));
    }
    QVERIFY(subject.window()->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), subject.window());
}

// A row for each way the program may be ended from inside while the work is running.
void WorkTest::endingApplicationStopsWork_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("quit") << "quit";
    QTest::newRow("exit") << "exit";
    QTest::newRow("all windows closed") << "close";
}

void WorkTest::endingApplicationStopsWork()
{
    QFETCH(QString, how);

    const QString directory = diskScratch();
    makeSparse(directory + "/gross.bin", Large);
    Subject subject("split", directory);
    QVERIFY(QTest::qWaitForWindowExposed(subject.window()));
    QVERIFY(click(subject.files(), "gross.bin"));
    // Counted with the dialog up but before the work starts, so the number can be reached again
    // only when the worker is gone.
    const int threads = threadCount();

    // The application's own event loop, as the program runs it, which ends it while the work runs.
    bool clickReturned = false;
    // Queued, so that the click happens inside exec() below; quit and exit have no effect on an
    // event loop that is not yet running.
    QTimer::singleShot(0, [&] {
        subject.start();
        clickReturned = true;
        if (how == "close") // what ends the event loop then is the closer's business
            QCoreApplication::exit(0);
    });
    WorkWatch watch(subject.window(), {}, [how](TFrmProgress*) {
        if (how == "quit")
            QCoreApplication::quit();
        else if (how == "exit")
            QCoreApplication::exit(0);
        else
            QApplication::closeAllWindows();
    });
    QTimer watchdog; // the work was not stopped
    watchdog.setSingleShot(true);
    // Any code but 0 would do: the comparison after exec() then fails instead of the test hanging.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(20'000);
    const int code = QCoreApplication::exec();

    QCOMPARE(code, 0);
    // The loop may end only after the click has been handled to its end; otherwise the dialog
    // would be torn down in the middle of its work.
    QVERIFY(clickReturned);
    QVERIFY(watch.progress);
    QCOMPARE(watch.boxes.size(), 0);
    QTRY_COMPARE(threadCount(), threads); // the worker has ended
    QCOMPARE(entriesOf(directory), QStringList{"gross.bin"});
    QVERIFY(!QGuiApplication::overrideCursor());
}

BRIXELON_TEST_MAIN(WorkTest)
#include "WorkTest.moc"

