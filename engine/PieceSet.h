#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brixelon {

// Whether `path` names the first piece of a set, the one with number 0.
bool IstErstesTeil(const std::string& path);

// The set that its first piece at `firstPiece` stands for: it and the pieces beside it, up to
// the highest number present, in number order, by the names the directory gives them. Only
// names that the split itself gives count (NAME.007, not NAME.7 or NAME.0007), in any case
// where the file system ignores case. A piece missing between them is left out: the check
// (Satzpruefung) names it.
std::vector<std::string> GanzerSatz(const std::string& firstPiece);

// An entry of a join that is a piece of a set.
struct TTeil {
    std::string path;
    int number = 0;
    std::int64_t size = 0;
    bool operator==(const TTeil&) const = default;
};

// What keeps the entries of a join from being a whole set. The texts word it.
struct TBefund {
    enum TArt {
        Fehlt,    // `path` is the first piece missing below the highest entry
        Doppelt,  // `path` is given more than once
        Dieselbe, // `path` is the same file as the piece `other`
        Groesse,  // `path` holds `size` bytes: not a full piece though not the last, or more
        Leer,     // `path`, the last piece, is empty behind others
        Daneben,  // `path` lies beside the entries, with a number above all of theirs
    };
    TArt art;
    std::string path;
    std::int64_t size = 0;
    std::string other = {};
    bool operator==(const TBefund&) const = default;
};

struct TSatz {
    bool istSatz = false;         // whether the entries are pieces of one set at all
    std::vector<TTeil> teile;     // the entries in number order, when they are
    std::vector<TBefund> befunde; // in number order; none for a whole set
};

// The check of a join's entries before anything is created. Entries that are pieces of one
// set (one directory, one stem, numbers as the split writes them) are told what keeps them
// from being that whole set; any other files are no set, and nothing of them is looked at.
// Reads the directory once and opens each piece once; a piece that cannot be opened raises
// the error that the join would raise for it.
TSatz Satzpruefung(const std::vector<std::string>& entries);

// Whether `a` and `b`, two paths to existing files, are one name in other case in a directory
// that finds its names whatever their case, as on FAT.
bool Fallvariante(const std::string& a, const std::string& b);

} // namespace brixelon
