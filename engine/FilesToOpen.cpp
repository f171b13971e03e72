/*
 * Decides which window opens a list of files and hands it their paths from the root. Each path
 * must first name a regular file, links followed. A single path is then sorted by whether it is a
 * first piece; several must share the stem taken from the first. Failures are thrown with the path
 * as the caller gave it.
 */
#include "engine/FilesToOpen.h"

#include "engine/Names.h"
#include "engine/PieceSet.h"
#include "engine/Texts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace brixelon {

namespace {

// The windows show a file's place from the root down, "." and ".." resolved.
std::string FromRoot(const std::string& path)
{
    std::string absolute = path;
    if (!path.starts_with('/')) {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here))
            throw EFOpenError(path, errno);
        absolute = std::string(here) + '/' + path;
    }
    // Works on the text alone: /a/b/../c becomes /a/c, whatever b is on the disk.
    return std::filesystem::path(absolute).lexically_normal().string();
}

// The lists show ordinary files only: nothing else could be selected there.
void RequireRegularFile(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        throw EFOpenError(path, errno);
    if (S_ISDIR(info.st_mode))
        throw EFOpenError(path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw EFOpenError(path, TCause::NotAFile);
}

// As the join orders a set: the stem, then digits only.
bool IsPieceOf(std::string_view path, std::string_view stem)
{
    // The size check matters because all_of accepts an empty range: the bare stem would otherwise
    // pass as a piece.
    return path.size() > stem.size() && path.starts_with(stem) &&
           std::all_of(path.begin() + static_cast<std::ptrdiff_t>(stem.size()), path.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

ENotOfTheSet::ENotOfTheSet(const std::string& path)
    : EStreamError(NotOfTheSet, path, 0)
{
}

TOpenWith OpenWith(const std::vector<std::string>& paths)
{
    // Runs over the whole list first, so a missing file is reported ahead of one outside the set.
    std::for_each(paths.begin(), paths.end(), RequireRegularFile);
    const std::string first = FromRoot(paths.front());
    if (paths.size() == 1)
        return IsFirstPiece(first) ? TOpenWith{TWindow::Zusammenfuegen, WholeSetOf(first)}
                                    : TOpenWith{TWindow::Aufteilen, {first}};

    const auto stem = Stem(first);
    std::vector<std::string> pieces;
    for (const std::string& path : paths) {
        std::string piece = FromRoot(path);
        // Without a stem, the first path is the one refused.
        if (!stem || !IsPieceOf(piece, *stem))
            throw ENotOfTheSet(path);
        pieces.push_back(std::move(piece));
    }
    return {TWindow::Zusammenfuegen, pieces};
}

} // namespace brixelon
