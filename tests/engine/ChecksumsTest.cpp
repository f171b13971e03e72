#include "Fixture.h"

#include "engine/Checksums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace brixelon {
namespace test {
namespace {

TDigest DigestOf(std::string_view bytes)
{
    TSha256 hasher;
    hasher.Update(bytes.data(), bytes.size());
    return hasher.Digest();
}

// A digest for each small number: what stands in a list for piece or file `n`.
TDigest D(int n)
{
    return DigestOf("inhalt " + std::to_string(n));
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

struct Ran {
    int status = -1; // the exit code; -1 when it did not exit
    std::string output; // standard output and error
};

// A shell command, its standard error in its output.
Ran Shell(const std::string& command)
{
    Ran ran;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return ran;
    }
    char chunk[4096];
    for (std::size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        ran.output.append(chunk, got);
    const int status = pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

TEST(Sha256, GivesTheKnownDigests)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [bytes, hex] : cases)
        EXPECT_EQ(Hex(DigestOf(bytes)), hex) << bytes.size() << " bytes";
}

TEST(Sha256, PartsOfAnySizeGiveTheDigestOfTheWholeAndADigestOnTheWayChangesNothing)
{
    const std::string bytes(1000000, 'a');
    TSha256 hasher;
    std::size_t done = 0;
    for (std::size_t size = 0; done < bytes.size(); size = size * 3 + 1) {
        const std::size_t part = std::min(size, bytes.size() - done);
        hasher.Update(bytes.data() + done, part);
        done += part;
        EXPECT_EQ(hasher.Digest(), DigestOf(std::string_view(bytes).substr(0, done))) << done;
    }
    EXPECT_EQ(Hex(hasher.Digest()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, AgreesWithSha256sumOnALargeFile)
{
    TempDir dir;
    const std::string bytes = dir.WriteRandom("GROSS.BIN", 3 * Full + 12345);
    const Ran ran = Shell("sha256sum '" + dir.Path("GROSS.BIN") + "'");
    ASSERT_EQ(ran.status, 0) << ran.output;
    TSha256 hasher;
    for (std::size_t done = 0; done < bytes.size(); done += 65521) // parts unlike SHA-256's blocks
        hasher.Update(bytes.data() + done, std::min<std::size_t>(65521, bytes.size() - done));
    EXPECT_EQ(Hex(hasher.Digest()), ran.output.substr(0, 64));
}

TEST(Hex, IsReadBackInEitherCaseAndOnlyAsExactly64Digits)
{
    const TDigest digest = D(1);
    EXPECT_EQ(DigestOfHex(Hex(digest)), digest);
    EXPECT_EQ(DigestOfHex(Upper(Hex(digest))), digest);
    EXPECT_EQ(DigestOfHex(Hex(digest) + "0"), std::nullopt);
    EXPECT_EQ(DigestOfHex(Hex(digest).substr(1)), std::nullopt);
    for (const std::size_t at : {std::size_t{0}, std::size_t{63}}) {
        std::string notHex = Hex(digest);
        notHex[at] = 'g';
        EXPECT_EQ(DigestOfHex(notHex), std::nullopt) << at;
    }
}

} // namespace
} // namespace test
} // namespace brixelon
