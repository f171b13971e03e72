/*
 * Makes a file under a hidden name or none, and deletes it unless ownership is given up. Two flags
 * steer this: whether the file has a name, and whether that name is still this object's to remove.
 */
#include "engine/PartialFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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
    // An exception leaving a destructor would end the program.
    try {
        Discard();
    } catch (const EDeleteError&) {
        // Left to whoever removes the hidden names of the work, which reports it.
    }
}

bool TPartialFile::TakeFreeName(const std::string& path)
{
    if (named_) {
        // RENAME_NOREPLACE checks and renames in one step, so a file that appears meanwhile is not
        // overwritten.
        if (renameat2(AT_FDCWD, hiddenPath_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            owned_ = false;
            return true;
        }
        // Without flags (FAT, FUSE) the caller's swap or rename serves.
        if (errno == EEXIST || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            return false;
        throw EFCreateError(stream_->Path(), errno);
    }
    if (!stream_->LinkIfFree(path))
        return false;
    // Keeps a later Name() from linking the file again under its hidden name.
    named_ = true;
    owned_ = false;
    return true;
}

void TPartialFile::Name()
{
    if (!named_) {
        stream_->LinkAs(hiddenPath_);
        named_ = true;
    }
}

void TPartialFile::Discard()
{
    stream_.reset();
    // A hidden name already gone counts as removed; after any other failure the file stays owned,
    // so the destructor tries again.
    if (owned_ && named_ && unlink(hiddenPath_.c_str()) != 0 && errno != ENOENT)
        throw EDeleteError(hiddenPath_, errno);
    owned_ = false;
}

} // namespace brixelon
