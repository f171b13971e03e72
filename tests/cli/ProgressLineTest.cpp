#include "cli/ProgressLine.h"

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

} // namespace
} // namespace brixelon
