#pragma once

#include "engine/Progress.h"

namespace brixelon {

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT no longer end the program at once: they
// only ask the running work to stop, so that it can remove what it had begun. When it goes,
// the program dies by the signal that stopped the work, as it would have without it, so that
// a calling shell sees the signal and stops its loop. A second SIGINT or SIGTERM a second or
// more after the first ends the program at once. Signals ignored when it came stay ignored (nohup), and SIGXFSZ and SIGPIPE
// are ignored: a file size limit or a closed pipe is a failed write, told as such. One at a time.
class TSignalStop {
public:
    // What a signal does that came when the work had nothing left to stop: nothing for a
    // command, whose work is then complete; the windows end all the same.
    enum TLateSignal { Ignored, Ends };

    explicit TSignalStop(TLateSignal late = Ignored);
    ~TSignalStop();
    TSignalStop(const TSignalStop&) = delete;
    TSignalStop& operator=(const TSignalStop&) = delete;

    // A signal has come; the work asking it will stop, and the program end with the signal.
    static bool Stopping() noexcept;
    // `progress` as the work sees it: a stop once a signal has come, else its own answer.
    static Progress Watching(Progress progress);
};

} // namespace brixelon
