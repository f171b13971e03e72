#pragma once

#include "engine/Checksums.h"
#include "engine/FileStream.h"
#include "engine/Names.h"
#include "engine/Progress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brixelon {

// Whether `path` names the first piece of a set, the one with number 0.
bool IsFirstPiece(const std::string& path);

// The set that its first piece at `firstPiece` stands for: it and the pieces beside it, up to
// the highest number present, in number order, by the names the directory gives them; where
// the directory's checksum list names pieces of the set, those it names. Only names that the
// split itself gives count (NAME.007, not NAME.7 or NAME.0007), in any case where the file
// system ignores case. A piece missing between them is left out: the check (CheckSet) names
// it.
std::vector<std::string> WholeSetOf(const std::string& firstPiece);

// An entry of a join that is a piece of a set.
struct TPart {
    std::string path;
    int number = 0;
    std::int64_t size = 0;
    bool operator==(const TPart&) const = default;
};

// What keeps the entries of a join from being a whole set. The texts word it.
struct TFinding {
    enum TArt {
        Missing,   // `path` and `more` are the pieces missing below the highest entry, or of
                   // the pieces that the checksum list names
        Twice,     // `path` is given more than once
        SameFile,  // `path` is the same file as the piece `other`
        WrongSize, // `path` holds `size` bytes: not a full piece of `pieceSize` though not the
                   // last, or more
        Empty,     // `path`, the last piece, is empty behind others
        Beside,    // `path` lies beside the entries, with a number above all of theirs
        Unfinished, // `path` is the source of a split of this set whose commit a kill interrupted
                    // and this run could not finish
        ListGiven,  // `path` is the set's checksum list, given as one of its pieces
    };
    TArt kind;
    std::string path;
    std::int64_t size = 0;
    std::string other = {};
    std::vector<std::string> more = {};
    std::int64_t pieceSize = PieceSize;
    bool operator==(const TFinding&) const = default;
};

struct TSetCheck {
    bool isSet = false;             // whether the entries are pieces of one set at all
    std::vector<TPart> parts;       // the entries in number order, when they are
    std::vector<TFinding> findings; // in number order; none for a whole set
    std::vector<TFileIdentity> identities; // of each part as the check saw it
    // Where the directory's checksum list names pieces of the set: it decides the set, and
    // gives for each part the digests its lines give.
    bool listed = false;
    std::vector<std::vector<TDigest>> expected;
    // Pieces of the set's stem beside it that the list does not name: left out, not joined.
    std::vector<std::string> unlisted;
    // The size of every piece but the last: the one that most of them share, else
    // 1,405,068 (or, where a list names the set, its first piece's).
    std::int64_t pieceSize = PieceSize;
};

// The check of a join's entries before anything is created. Entries that are pieces of one
// set (one directory, one stem, numbers as the split writes them) are told what keeps them
// from being that whole set; any other files are no set, and nothing of them is looked at.
// A split of the set that a kill interrupted once it had committed is finished first, so
// that the set is the one before it or the one after it. Reads the directory once and opens
// each piece once, under the directory's shared lock; a piece that cannot be opened raises
// the error that the join would raise for it.
TSetCheck CheckSet(const std::vector<std::string>& entries);

// The same, for a join that holds the directory's shared lock already and has finished what
// was interrupted: `unfinished` are the sources of what it could not finish.
TSetCheck CheckSetUnderLock(const std::vector<std::string>& entries, const std::vector<std::string>& unfinished);

// Finishes the interrupted splits of the set that `entries` are pieces of, if they are, taking
// the directory's exclusive lock for it where there is any, and calling `waiting` while it
// waits; gives the sources of those that could not be finished. No lock of the directory may
// be held by this process meanwhile.
std::vector<std::string> FinishInterruptedSplitsOf(const std::vector<std::string>& entries,
                                                   const std::function<void()>& waiting);

// For each of `entries`, the digests that the checksum list of their directory gives for it,
// when they are pieces of one set that it names; none for the others.
std::vector<std::vector<TDigest>> ListedDigests(const std::vector<std::string>& entries);

// Which parts of `checked`, a set with a checksum list, are damaged: each read whole and
// hashed, from several threads, told to `progress` as it goes.
std::vector<bool> DamagedParts(const TSetCheck& checked, const Progress& progress);

// Whether `a` and `b`, two paths to existing files, are one name in other case in a directory
// that finds its names whatever their case, as on FAT.
bool IsCaseVariant(const std::string& a, const std::string& b);

} // namespace brixelon
