#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace testsupport {

// How two byte strings differ: their sizes and the first offset where they part, never their
// bytes, which for megabytes would fill the log (gtest's own printing of two such strings
// once took gigabytes). Empty when they are alike.
inline std::string Difference(std::string_view actual, std::string_view expected)
{
    if (actual == expected)
        return {};
    const auto parted = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first;
    return std::to_string(actual.size()) + " bytes where " + std::to_string(expected.size()) +
           " were expected, first difference at offset " + std::to_string(parted - actual.begin());
}

inline ::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected)
{
    const std::string difference = Difference(actual, expected);
    if (difference.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference;
}

// Files by their names with their contents, as a directory holds them: the names missing,
// the names unexpected, and how each other one differs.
inline ::testing::AssertionResult SameFiles(const std::map<std::string, std::string>& actual,
                                            const std::map<std::string, std::string>& expected)
{
    std::string differences;
    for (const auto& [name, contents] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end())
            differences += "  missing " + name + "\n";
        else if (const std::string difference = Difference(found->second, contents); !difference.empty())
            differences += "  " + name + ": " + difference + "\n";
    }
    for (const auto& [name, contents] : actual)
        if (!expected.contains(name))
            differences += "  unexpected " + name + " (" + std::to_string(contents.size()) + " bytes)\n";
    if (differences.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "files differ:\n" << differences;
}

} // namespace testsupport
