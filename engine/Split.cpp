#include "engine/Split.h"

#include "engine/FileStream.h"
#include "engine/PartialFile.h"

#include <cstdio>
#include <vector>

namespace brixelon {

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
    TFileStream source(path, TFileMode::OpenRead);
    std::vector<char> buffer(Blockgroesse);
    // An empty source still gets its one empty piece; a source that fills its last piece
    // exactly gets no empty piece after it.
    for (int number = 0;; ++number) {
        TPartialFile piece(Erweiterung(path, number), TFileMode::Create);
        source.CopyTo(piece.Stream(), VollesTeil, buffer.data(), Blockgroesse);
        piece.Complete();
        if (source.Position() >= source.Size())
            break;
    }
}

} // namespace brixelon
