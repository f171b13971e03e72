#include "engine/Replacement.h"

#include "engine/Directory.h"
#include "engine/FileStream.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace brixelon {

namespace {

int Rename(const std::string& from, const std::string& to, unsigned flags)
{
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

// The file system knows no swapping of names, or no renames with flags at all.
bool NoFlags(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

} // namespace

TReplacement::~TReplacement()
{
    if (committed_)
        return;
    // Done in reverse, each undone as it was done; what cannot be undone here could not be
    // done a moment ago either, and stays as it is.
    for (auto move = moves_.rbegin(); move != moves_.rend(); ++move) {
        if (move->swapped)
            Rename(move->finished, move->path, RENAME_EXCHANGE);
        else if (move->reversible)
            std::rename(move->path.c_str(), move->finished.c_str());
    }
}

void TReplacement::Put(const std::string& finished, const std::string& path, const std::string& shownPath,
                       const TStanding& check)
{
    // A free name first: one call where nothing stands, as for every piece of a new set.
    if (Rename(finished, path, RENAME_NOREPLACE) == 0) {
        moves_.push_back({finished, path, false, true});
        return;
    }
    const int refused = errno;
    struct stat standing {};
    const bool taken = lstat(path.c_str(), &standing) == 0;
    if (!taken && refused == EEXIST)
        throw EFCreateError(shownPath, errno);
    if (taken && check)
        check(standing);
    else if (taken && S_ISDIR(standing.st_mode))
        throw EFCreateError(shownPath, EISDIR);
    if (taken && Rename(finished, path, RENAME_EXCHANGE) == 0) {
        moves_.push_back({finished, path, true, true});
        return;
    }
    if (!NoFlags(taken ? errno : refused) || std::rename(finished.c_str(), path.c_str()) != 0)
        throw EFCreateError(shownPath, errno);
    moves_.push_back({finished, path, false, !taken});
}

void TReplacement::Commit(int threads)
{
    directory_.Sync();
    committed_ = true;
    std::vector<std::string> replaced;
    for (const TMove& move : moves_)
        if (move.swapped)
            replaced.push_back(move.finished);
    RemoveFiles(replaced, threads);
}

} // namespace brixelon
