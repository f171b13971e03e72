#pragma once

#include "engine/FileStream.h"

#include <string>

namespace brixelon {

// A created file that is removed again unless it is completed, so that a failure never
// leaves a short file under the name.
class TPartialFile {
public:
    TPartialFile(const std::string& path, TFileMode mode);
    TPartialFile(const std::string& path, TFileMode mode, const std::string& shownPath);
    ~TPartialFile();
    TPartialFile(const TPartialFile&) = delete;
    TPartialFile& operator=(const TPartialFile&) = delete;

    TFileStream& Stream() noexcept { return stream_; }
    void Complete();
    // Completes the file and moves it onto `path`, replacing what stood there.
    void CompleteAs(const std::string& path);

private:
    TFileStream stream_;
    bool complete_ = false;
};

} // namespace brixelon
