#include "ui/Work.h"

#include "engine/FileStream.h"
#include "engine/SignalStop.h"
#include "engine/Texts.h"
#include "ui/WaitCursor.h"
#include "ui_Progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>

namespace brixelon::ui {

namespace {

constexpr int ProgressDelayMs = 500;
constexpr int RefreshMs = 100;
constexpr std::int64_t EstimateAfterMs = 1000; // before that the rate says little

QString megabytes(std::int64_t bytes)
{
    return QString::fromStdString(brixelon::Decimal(static_cast<double>(bytes) / 1e6, true));
}

// "0:42", "12:05", and from an hour on "1:02:05".
QString duration(std::int64_t seconds)
{
    const QString minutesAndSeconds = QString("%1:%2").arg(seconds / 60 % 60).arg(seconds % 60, 2, 10, QChar('0'));
    if (seconds < 3600)
        return minutesAndSeconds;
    return QString("%1:%2").arg(seconds / 3600).arg(minutesAndSeconds, 5, QChar('0'));
}

// What the worker and the user-interface thread tell each other.
struct TShared {
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
    std::atomic<bool> stop{false};
};

// The worker thread, which never outlives this object: when it goes, it asks the work to stop
// (it still runs when the program is ending) and waits until the work has cleaned up.
class TWorker {
public:
    TWorker(const Work& work, TShared& shared, std::exception_ptr& failure) : shared_(shared)
    {
        const brixelon::Progress told = [&shared](std::int64_t done, std::int64_t total) {
            shared.done.store(done);
            shared.total.store(total);
            return !shared.stop.load();
        };
        body_ = [&work, &failure, progress = brixelon::TSignalStop::Watching(told)] {
            try {
                work(progress);
            } catch (...) {
                failure = std::current_exception(); // read once the thread has ended
            }
        };
        thread_.reset(QThread::create([this] { body_(); }));
    }
    ~TWorker()
    {
        shared_.stop.store(true);
        thread_->wait();
    }
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    QThread* thread() const { return thread_.get(); }
    // The work in the calling thread, for when the worker thread cannot be started.
    void runHere() { body_(); }

private:
    TShared& shared_;
    std::function<void()> body_;
    std::unique_ptr<QThread> thread_;
};

// Not left to a window manager, which may be missing; taken at once, so that an error box that
// follows gives the activation back to the owner.
void activate(QWidget* owner)
{
    if (!owner->isVisible())
        return;
    owner->activateWindow();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Waits on the user-interface thread, which goes on handling events, until the work has ended,
// asking it to stop when the user says so or the application is ending. Returns the progress
// window, still shown, when the user asked for a stop and the work has ended by itself.
std::unique_ptr<TFrmProgress> await(QWidget* owner, const QString& task, const QString& name, TWorker& worker,
                                    TShared& shared)
{
    QEventLoop loop; // the application's exit ends it too
    bool finished = false;
    QObject::connect(worker.thread(), &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    worker.thread()->start();
    // Neither running nor done: no thread could be started (a limit on processes, or on the
    // memory for its stack). The work is no less possible here; only the windows wait for it.
    if (!worker.thread()->isRunning() && !worker.thread()->isFinished()) {
        worker.runHere();
        return nullptr;
    }

    // Short work looks as it always did: the hourglass, and what the user does meanwhile waits
    // until the work has ended.
    bool delayPassed = false;
    QTimer::singleShot(ProgressDelayMs, Qt::PreciseTimer, &loop, [&] {
        delayPassed = true;
        loop.quit();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (finished || !delayPassed)
        return nullptr;

    // Stopped, the work still removes what it made, which may take seconds: the window stays
    // up until it has, and what is clicked or typed meanwhile goes nowhere, then or later.
    auto window = std::make_unique<TFrmProgress>(owner, task, name);
    bool stopAsked = false;
    const auto refresh = [&] { window->showProgress(shared.done.load(), shared.total.load(), clock.elapsed()); };
    QTimer refresher;
    QObject::connect(&refresher, &QTimer::timeout, window.get(), refresh);
    QObject::connect(window.get(), &TFrmProgress::stopRequested, &loop, [&] {
        refresher.stop();
        stopAsked = true;
        shared.stop.store(true);
    });
    refresh();
    refresher.start(RefreshMs);
    window->show();
    loop.exec();
    if (finished && stopAsked)
        return window;
    window.reset();
    activate(owner);
    return nullptr;
}

// The work ran to its end though the user asked it to stop: he is told so, since the window's
// "Wird abgebrochen …" had promised otherwise, until he closes it.
void tellCompleted(TFrmProgress& window, const QString& sentence)
{
    QEventLoop loop; // the application's exit ends it too
    QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
    // A signal ends the program as at any other time, without waiting for the user.
    QTimer signalled;
    QObject::connect(&signalled, &QTimer::timeout, &loop, [&] {
        if (brixelon::TSignalStop::Stopping())
            loop.quit();
    });
    signalled.start(RefreshMs);
    window.showCompleted(sentence);
    loop.exec();
}

void rethrowFailure(const std::exception_ptr& failure)
{
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const brixelon::EStopped&) {
        // Asked for, and nothing of the work is left: nothing to tell.
    }
}

} // namespace

void runWork(QWidget* owner, const QString& task, const QString& name, const QString& completed, const Work& work)
{
    // Ends the program, when a signal came, only after the work has cleaned up.
    const brixelon::TSignalStop signalStop(brixelon::TSignalStop::Ends);
    std::exception_ptr failure;
    std::unique_ptr<TFrmProgress> stopped; // the progress window in which a stop was asked for
    {
        const TWaitCursor busy;
        TShared shared;
        TWorker worker(work, shared, failure);
        stopped = await(owner, task, name, worker, shared);
    }
    if (stopped) {
        // A signal ends the program now, complete or not.
        if (!failure && !brixelon::TSignalStop::Stopping())
            tellCompleted(*stopped, completed);
        stopped.reset();
        activate(owner);
    }
    rethrowFailure(failure);
}

QString progressText(std::int64_t done, std::int64_t total, std::int64_t elapsedMs)
{
    QString text = TFrmProgress::tr("%1 von %2 MB").arg(megabytes(done), megabytes(total));
    if (elapsedMs >= EstimateAfterMs && done > 0) {
        const double left = static_cast<double>(std::max<std::int64_t>(total - done, 0));
        // Rounded up, so that "0:00" stands only at the end.
        const auto seconds = static_cast<std::int64_t>(
            std::ceil(left * static_cast<double>(elapsedMs) / static_cast<double>(done) / 1000));
        text += TFrmProgress::tr(", noch etwa %1").arg(duration(seconds));
    }
    return text;
}

TFrmProgress::TFrmProgress(QWidget* owner, const QString& task, const QString& name)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::FrmProgress>())
{
    ui_->setupUi(this);
    connect(ui_->BtnCancel, &QPushButton::clicked, this, &TFrmProgress::reject);
    setFixedSize(size());
    setWindowModality(Qt::ApplicationModal);
    const QFontMetrics metrics = ui_->LblTask->fontMetrics();
    const int width = ui_->LblTask->contentsRect().width();
    // The room that the rest of the line leaves, narrowed until the whole line fits.
    int room = width - metrics.horizontalAdvance(task.arg(QString()));
    QString line = task.arg(name);
    while (metrics.horizontalAdvance(line) > width && room > 0)
        line = task.arg(metrics.elidedText(name, Qt::ElideMiddle, room--));
    ui_->LblTask->setText(line);
    ui_->LblTask->setToolTip(name);
    ui_->LblTask->setAccessibleName(task.arg(name));
}

TFrmProgress::~TFrmProgress() = default;

void TFrmProgress::showCompleted(const QString& sentence)
{
    completed_ = true;
    ui_->BarProgress->setValue(ui_->BarProgress->maximum());
    ui_->LblState->setText(sentence);
    ui_->BtnCancel->setText(tr("Schließen"));
    ui_->BtnCancel->setEnabled(true);
    ui_->BtnCancel->setDefault(true);
    ui_->BtnCancel->setFocus();
}

void TFrmProgress::reject()
{
    if (completed_) {
        QDialog::reject();
        return;
    }
    if (!ui_->BtnCancel->isEnabled())
        return;
    ui_->BtnCancel->setEnabled(false);
    ui_->LblState->setText(tr("Wird abgebrochen …"));
    emit stopRequested();
}

void TFrmProgress::closeEvent(QCloseEvent* event)
{
    reject();
    event->setAccepted(completed_ || !event->spontaneous());
}

void TFrmProgress::showProgress(std::int64_t done, std::int64_t total, std::int64_t elapsedMs)
{
    const std::int64_t scale = ui_->BarProgress->maximum();
    ui_->BarProgress->setValue(
        total > 0 ? static_cast<int>(std::clamp<std::int64_t>(done, 0, total) * scale / total) : 0);
    ui_->LblState->setText(progressText(done, total, elapsedMs));
}

} // namespace brixelon::ui
