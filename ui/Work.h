#pragma once

#include "engine/Progress.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>

namespace Ui {
class FrmProgress;
}

namespace brixelon::ui {

// Work that tells its Progress how far it is and stops when that says so.
using Work = std::function<void(const brixelon::Progress& progress)>;

// Runs `work` on a worker thread, so that the windows repaint meanwhile (in the calling
// thread, the windows waiting, where no thread can be started). The hourglass shows
// until it has ended; work that runs longer than half a second gets the progress window over
// `owner`, saying `task` with `name` in place of its %1, whose "Abbrechen" stops it. Returns
// when the work has ended: quietly when it was stopped, by "Abbrechen", a signal or the program
// ending, since it then leaves nothing behind; with the work's own failure otherwise, once the
// progress window has gone. Work past the point where it no longer stops ends complete though
// "Abbrechen" was pressed: the window then stays, saying `completed`, until it is closed.
void runWork(QWidget* owner, const QString& task, const QString& name, const QString& completed, const Work& work);

// "%1 von %2 MB, noch etwa %3": the bytes done and in all, with the time left as the rate so
// far promises it once the work has run for a second.
QString progressText(std::int64_t done, std::int64_t total, std::int64_t elapsedMs);

// The progress window: what is done, how far it is, and "Abbrechen" (Esc and the frame's close
// button too). The task's line shortens the name in its middle where the whole line would not
// fit, and shows the whole name as its tool tip.
class TFrmProgress : public QDialog {
    Q_OBJECT
public:
    TFrmProgress(QWidget* owner, const QString& task, const QString& name);
    ~TFrmProgress() override;

    void showProgress(std::int64_t done, std::int64_t total, std::int64_t elapsedMs);
    // Says `sentence` in place of the progress, and turns "Abbrechen" into "Schließen", which
    // closes the window (Enter, Esc and the frame's close button too).
    void showCompleted(const QString& sentence);
    // Asks once for the work to stop and stays until it has ended, saying so, with nothing
    // more to be pressed; once the work is complete, closes the window.
    void reject() override;

signals:
    void stopRequested();

protected:
    // The frame's close button is "Abbrechen", and "Schließen" once the work is complete;
    // closed by the program as it ends, the window goes, and the work is waited for then.
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::FrmProgress> ui_;
    bool completed_ = false;
};

} // namespace brixelon::ui
