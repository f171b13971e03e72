#include "engine/PartialFile.h"

#include <cerrno>
#include <unistd.h>

namespace brixelon {

namespace {

std::unique_ptr<TFileStream> Create(const std::string& hiddenPath, const std::string& shownPath,
                                    TPartialFile::TNaming naming)
{
    if (naming == TPartialFile::UnnamedWherePossible)
        if (auto unnamed = TFileStream::CreateUnnamed(hiddenPath.substr(0, hiddenPath.rfind('/') + 1), shownPath))
            return unnamed;
    return std::make_unique<TFileStream>(hiddenPath, TFileMode::CreateNew, shownPath);
}

} // namespace

TPartialFile::TPartialFile(const std::string& hiddenPath, const std::string& shownPath, TNaming naming)
    : hiddenPath_(hiddenPath), stream_(Create(hiddenPath, shownPath, naming)), named_(stream_->Path() == hiddenPath)
{
}

TPartialFile::~TPartialFile()
{
    try {
        Discard();
    } catch (const EDeleteError&) {
        // Left to whoever removes the hidden names of the work, which reports it.
    }
}

void TPartialFile::Complete()
{
    if (!named_) {
        stream_->LinkAs(hiddenPath_);
        named_ = true;
    }
    stream_->Close();
}

void TPartialFile::Discard()
{
    stream_.reset();
    if (owned_ && named_ && unlink(hiddenPath_.c_str()) != 0 && errno != ENOENT)
        throw EDeleteError(hiddenPath_, errno);
    owned_ = false;
}

} // namespace brixelon
