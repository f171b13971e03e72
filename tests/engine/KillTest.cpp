#include "Fixture.h"

#include "engine/Join.h"
#include "engine/Split.h"
#include "engine/SplitThreads.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace brixelon::test {
namespace {

// Killed once `fraction` of the work is reported done: at the first report, half-way, or at
// the last, when every byte is written.
Progress KillingAt(double fraction)
{
    return [fraction](std::int64_t done, std::int64_t total) {
        if (static_cast<double>(done) >= fraction * static_cast<double>(total))
            raise(SIGKILL);
        return true;
    };
}

// The entries that a user sees: hidden ones left out.
std::map<std::string, std::string> Shown(std::map<std::string, std::string> contents)
{
    std::erase_if(contents, [](const auto& entry) { return entry.first.starts_with('.'); });
    return contents;
}

constexpr double KillPoints[] = {0.0, 0.5, 1.0};

// A split killed with SIGKILL, fresh or over an old and longer set, with a thread for each
// piece: no piece of it is under its name, the old set is whole, and the next split of the
// source removes what the killed one left.
TEST(KilledSplit, LeavesNoPieceUnderItsNameAndTheNextSplitRemovesItsLeftovers)
{
    const int count = 4;
    for (const bool resplit : {false, true}) {
        for (const double fraction : KillPoints) {
            SCOPED_TRACE(testing::Message() << (resplit ? "re-split" : "fresh") << ", killed at " << fraction);
            TempDir own;
            if (resplit)
                for (int k = 0; k < count + 2; ++k)
                    own.WriteRandom(Piece(k), Full);
            const std::string contents = own.WriteRandom("ARCHIV.ZIP", count * Full - 3);
            const auto before = Contents(own);
            const std::string source = own.Path("ARCHIV.ZIP");

            const int status = InChild([&] { Aufteilen(source, KillingAt(fraction), count); });

            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed: " << status;
            EXPECT_TRUE(SameFiles(Shown(Contents(own)), before));
            Aufteilen(source);
            auto after = before;
            std::map<std::string, std::string> pieces;
            for (int k = 0; k < count; ++k)
                pieces[Piece(k)] = after[Piece(k)] = contents.substr(static_cast<std::size_t>(k * Full), Full);
            after.merge(Listed(pieces));
            EXPECT_TRUE(SameFiles(Contents(own), after)) << "leftovers of the killed split, or a wrong piece";
        }
    }
}

// Killed while it splits into a directory of the user's choice, the split leaves that
// directory's old set whole and its own directory as it was; the next split clears what it left.
TEST(KilledSplit, IntoAnotherDirectoryLeavesItAsItWas)
{
    for (const double fraction : KillPoints) {
        SCOPED_TRACE(testing::Message() << "killed at " << fraction);
        TempDir own;
        TempDir into;
        const std::string contents = own.WriteRandom("ARCHIV.ZIP", 6 * 1000 * 1000);
        into.WriteRandom(Piece(0), 1000);
        const auto before = Contents(into);
        const TSplitOptions options{.pieceSize = 1000 * 1000, .directory = into.Dir(), .threads = 3};
        const int status = InChild([&] { Aufteilen(own.Path("ARCHIV.ZIP"), KillingAt(fraction), options); });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed: " << status;
        EXPECT_TRUE(SameFiles(Shown(Contents(into)), before));
        EXPECT_EQ(own.List(), std::vector<std::string>{"ARCHIV.ZIP"});
        Aufteilen(own.Path("ARCHIV.ZIP"), {}, options);
        EXPECT_EQ(into.List(), Sorted({Piece(0), Piece(1), Piece(2), Piece(3), Piece(4), Piece(5), "SHA256SUMS"}))
            << "what the killed split left is gone";
    }
}

// A join killed with SIGKILL leaves the target as it was, or none, and nothing else.
TEST(KilledJoin, LeavesTheTargetAsItWasAndNothingBeside)
{
    for (const bool targetExists : {false, true}) {
        for (const double fraction : KillPoints) {
            SCOPED_TRACE(testing::Message() << (targetExists ? "old target" : "no target") << ", killed at "
                                            << fraction);
            TempDir own;
            std::vector<std::string> names;
            for (int k = 0; k < 4; ++k) {
                names.push_back(Piece(k));
                own.WriteRandom(names.back(), k < 3 ? Full : 777);
            }
            if (targetExists)
                own.WriteRandom("ARCHIV.ZIP", 5000);
            const auto before = Contents(own);

            const int status = InChild([&] { Zusammenfuegen(own.Path(names.back()), names, "ARCHIV.ZIP", KillingAt(fraction)); });

            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed: " << status;
            EXPECT_TRUE(SameFiles(Contents(own), before));
        }
    }
}

} // namespace
} // namespace brixelon::test
