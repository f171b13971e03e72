#pragma once

#include "engine/FileStream.h"

#include <memory>
#include <string>

namespace brixelon {

// A file being made under a hidden name, or under none where the file system allows it, and
// removed again unless it is put in place: a failure never leaves a short file under a real
// name, and a crash leaves at most a hidden one.
class TPartialFile {
public:
    enum TNaming { Named, UnnamedWherePossible };

    // Its errors name it as `shownPath`, the file that it is to become.
    TPartialFile(const std::string& hiddenPath, const std::string& shownPath, TNaming naming = Named);
    ~TPartialFile();
    TPartialFile(const TPartialFile&) = delete;
    TPartialFile& operator=(const TPartialFile&) = delete;

    TFileStream& Stream() noexcept { return *stream_; }
    const std::string& HiddenPath() const noexcept { return hiddenPath_; }

    // Gives it the name `path` where nothing stands there; whether it did. It is no longer
    // this object's to remove then.
    bool TakeFreeName(const std::string& path);
    // Gives it its hidden name, if it had none yet.
    void Name();
    // It has been moved away from its hidden name and is no longer this object's to remove.
    void Release() noexcept { owned_ = false; }
    // Removes it; EDeleteError when it stays.
    void Discard();

private:
    std::string hiddenPath_;
    std::unique_ptr<TFileStream> stream_;
    bool named_;
    bool owned_ = true;
};

} // namespace brixelon
