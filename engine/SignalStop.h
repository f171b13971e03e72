#pragma once

#include "engine/Progress.h"

namespace brixelon {

// While it lives, SIGINT, SIGTERM and SIGHUP no longer end the program at once: they only ask
// the running work to stop, so that it can remove what it had begun. When it goes, the
// signals end the program again, and one that came meanwhile ends it then, with the status
// the signal gives (128 + its number). One at a time.
class TSignalStop {
public:
    TSignalStop();
    ~TSignalStop();
    TSignalStop(const TSignalStop&) = delete;
    TSignalStop& operator=(const TSignalStop&) = delete;

    // A signal has come.
    static bool Requested() noexcept;
    // `progress` as the work sees it: a stop once a signal has come, else its own answer.
    static Progress Watching(Progress progress);
};

} // namespace brixelon
