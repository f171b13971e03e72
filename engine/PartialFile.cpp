/*
 * Keeps a file only once it is finished: the destructor unlinks the stream's path unless Complete
 * or CompleteAs has closed the stream and set the flag.
 */
#include "engine/PartialFile.h"

#include <cstdio>
#include <unistd.h>

namespace brixelon {

TPartialFile::TPartialFile(const std::string& path, TFileMode mode) : stream_(path, mode) {}

TPartialFile::TPartialFile(const std::string& path, TFileMode mode, const std::string& shownPath)
    : stream_(path, mode, shownPath)
{
}

TPartialFile::~TPartialFile()
{
    if (!complete_)
        unlink(stream_.Path().c_str());
}

void TPartialFile::Complete()
{
    stream_.Close();
    complete_ = true;
}

void TPartialFile::CompleteAs(const std::string& path)
{
    stream_.Close();
    if (std::rename(stream_.Path().c_str(), path.c_str()) != 0)
        throw EFCreateError(path, errno);
    // Set last, so that after a failed rename the destructor still removes the file.
    complete_ = true;
}

} // namespace brixelon
