#pragma once

#include "engine/Names.h"
#include "engine/PieceSet.h"
#include "engine/Progress.h"

#include <functional>
#include <stdexcept>

#include <string>
#include <vector>

namespace brixelon {

// The directory of `path` followed by names[n]; the directory alone when n is past the end.
std::string Quellenschlange(const std::string& path, int n, const std::vector<std::string>& names);

// The order in which `names` (bare names or paths) are joined: one set's pieces, which differ
// only in the digits after the file name's last ".", by number, since sorted by name piece 1000
// comes right after piece 100; any other selection as it is given.
std::vector<std::string> NumberOrder(const std::vector<std::string>& names);

// Writes the files `names`, which lie in the directory of `path`, one after the other into
// the target `targetName` in that directory, as JoinFiles does.
void Zusammenfuegen(const std::string& path, const std::vector<std::string>& names,
                    const std::string& targetName);
// The same, telling `progress` how far it is. Stopped by it, the join leaves the target as it
// was and raises EStopped.
void Zusammenfuegen(const std::string& path, const std::vector<std::string>& names,
                    const std::string& targetName, const Progress& progress);

// Told of the check of a join's entries, under the lock that the join copies them under;
// whether to join them. It may raise an error instead.
using Approval = std::function<bool(const TSetCheck& checked)>;

// What a join does with the checksum list of its pieces' directory: each piece that it names
// is hashed as it is copied, and one whose digest differs is damaged.
struct TChecksumRule {
    enum TUse {
        Verify, // damaged pieces end the join with EDamaged, the target as it was
        Warn,   // the join goes on, and `warned` is told of each damaged piece
        Ignore, // not hashed
    } use = Verify;
    std::function<void(const std::string& piece)> warned = {};
};

// Pieces whose bytes the checksum list does not confirm, in the order of the join: every one
// found. A file target stays as it was; a stream has taken what came.
class EDamaged : public std::runtime_error {
public:
    explicit EDamaged(std::vector<std::string> pieces);
    const std::vector<std::string>& Pieces() const noexcept { return pieces_; }

private:
    std::vector<std::string> pieces_;
};

// The same for the set that the user saw checked as `approved`, when it still is that set:
// otherwise EChangedSinceCheck names the first piece that differs.
void Zusammenfuegen(const std::string& path, const std::vector<std::string>& names,
                    const std::string& targetName, const Progress& progress, const TSetCheck& approved,
                    const TChecksumRule& sums = {});

// Writes the files at `entries`, in this order, into the target at `targetPath`, which must be
// none of them. A file (a link's too) takes the joined data only once it is complete; "-"
// (standard output) and the process's other descriptors (/dev/fd/N), a pipe, a terminal or
// /dev/null take it as it comes; anything else is refused (ChooseTarget). With an `approval`,
// the entries are checked as a set first, under the same lock of their directory as the
// copy, joined only when it approves, and then in number order, each piece found unchanged
// since the check when it is opened, or EChangedSinceCheck. A split of the set that a kill
// interrupted is finished first.
void JoinFiles(const std::vector<std::string>& entries, const std::string& targetPath,
               const Progress& progress, const Approval& approval = {}, const TChecksumRule& sums = {});

} // namespace brixelon
