#include "engine/Split.h"

#include "engine/FileStream.h"
#include "engine/PartialFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brixelon {

namespace {

// An empty source still gets its one empty piece; a source that fills its last piece
// exactly gets no empty piece after it.
int PieceCount(std::int64_t size)
{
    return size == 0 ? 1 : static_cast<int>((size + VollesTeil - 1) / VollesTeil);
}

// A source named like one of its own pieces would be written over, or the split would fail
// there after it had replaced the pieces before: it is refused before anything is written.
void RefuseSourceAmongPieces(const TFileStream& source, const std::string& path, int count)
{
    struct stat own {};
    if (fstat(source.Handle(), &own) != 0)
        throw EReadError(path, errno);
    for (int number = 0; number < count; ++number) {
        const std::string piece = Erweiterung(path, number);
        struct stat other {};
        const bool same = piece == path || (lstat(piece.c_str(), &other) == 0 && other.st_dev == own.st_dev &&
                                            other.st_ino == own.st_ino);
        if (same)
            throw EFCreateError(piece, EEXIST);
    }
}

// The pieces this split has completed, removed again when it is stopped: a partial set
// must not be joined by mistake.
class TWrittenPieces {
public:
    void Add(std::string path) { paths_.push_back(std::move(path)); }
    void Remove() const
    {
        for (const std::string& path : paths_)
            unlink(path.c_str());
    }

private:
    std::vector<std::string> paths_;
};

} // namespace

std::string Erweiterung(const std::string& path, int number)
{
    const std::size_t nameStart = path.rfind('/') + 1; // npos + 1 == 0: a bare name
    const std::size_t dot = path.rfind('.');
    const std::string stem = dot != std::string::npos && dot >= nameStart
                                 ? path.substr(0, dot + 1)
                                 : path + '.';
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return stem + digits;
}

void Aufteilen(const std::string& path)
{
    Aufteilen(path, Progress());
}

void Aufteilen(const std::string& path, const Progress& progress)
{
    TFileStream source(path, TFileMode::OpenRead);
    // Taken once: a source that grows meanwhile is split as it was when it was opened.
    const std::int64_t size = source.Size();
    const int count = PieceCount(size);
    RefuseSourceAmongPieces(source, path, count);

    TWorkMeter meter(progress, size);
    TWrittenPieces written;
    std::vector<char> buffer(Blockgroesse);
    try {
        for (int number = 0; number < count; ++number) {
            const std::int64_t length = std::min(VollesTeil, size - number * VollesTeil);
            TPartialFile piece(Erweiterung(path, number), TFileMode::Create);
            if (source.CopyTo(piece.Stream(), length, buffer.data(), Blockgroesse, std::ref(meter)) < length)
                throw EReadError(path); // cut short since it was opened
            piece.Complete();
            written.Add(piece.Stream().Path());
        }
    } catch (const EAbgebrochen&) {
        written.Remove();
        throw;
    }
}

} // namespace brixelon
