#include "cli/ProgressLine.h"
#include "engine/Locale.h"

#include <gtest/gtest.h>

namespace brixelon {
namespace {

TEST(ProgressLineText, PercentMegabytesAndRateInGermanNotation)
{
    EXPECT_EQ(ProgressLineText(0, 0, 0.0), "100 %  0,0 von 0,0 MB  0,0 MB/s"); // an empty file is done at once
    EXPECT_EQ(ProgressLineText(1'405'068, 2'810'137, 2.0), "49 %  1,4 von 2,8 MB  0,7 MB/s");
    EXPECT_EQ(ProgressLineText(4'294'967'296, 4'294'967'296, 1.5), "100 %  4295,0 von 4295,0 MB  2863,3 MB/s");
    // A file that grew while it was read: never more than all.
    EXPECT_EQ(ProgressLineText(3'000'000, 2'000'000, 1.0), "100 %  3,0 von 3,0 MB  3,0 MB/s");
}

TEST(ProgressLineText, PercentMegabytesAndRateInEnglishNotation)
{
    UseLanguage(TLanguage::English);
    EXPECT_EQ(ProgressLineText(1'405'068, 2'810'137, 2.0), "49%  1.4 of 2.8 MB  0.7 MB/s");
    EXPECT_EQ(ProgressLineText(4'294'967'296, 4'294'967'296, 1.5), "100%  4295.0 of 4295.0 MB  2863.3 MB/s");
    UseLanguage(TLanguage::German);
}

// As a terminal shows them: escapes by their characters, a wide character in two columns.
TEST(Columns, AreWhatATerminalShows)
{
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"ARCHIV.000", 10},
        {"Grüße.000", 9},           // ü and ß two bytes, one column
        {"Warte …", 7},             // three bytes, one column
        {"a\\x1bb", 6},            // an escaped control character, as the messages show it
        {"漢字.000", 8},            // two wide characters
        {"e\xcc\x81", 1},           // e and a combining acute accent
        {"a\xff" "b", 3},             // a byte that is no UTF-8 shows as one replacement character
        {"\xe2\x80", 2},            // a character cut short: two such bytes
    };
    for (const auto& [text, columns] : cases)
        EXPECT_EQ(Columns(text), columns) << text;
}

} // namespace
} // namespace brixelon
