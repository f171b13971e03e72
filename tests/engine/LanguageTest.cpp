/*
 * Checks which language follows from a set of environment variables, and that texts then read in
 * the language in force. The choice is tested through a lookup backed by a map, so the process's
 * own environment plays no part. The texts depend on what UseLanguage last set, which outlives a
 * single test.
 */
#include "Languages.h"

#include "engine/Locale.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace brixelon::test {
namespace {

class LanguageOfTest : public ::testing::TestWithParam<languages::Row> {};

TEST_P(LanguageOfTest, ChoosesByTheVariablesAsGettextReadsThem)
{
    const std::map<std::string, std::string> environment = languages::Environment(GetParam());
    // Hands out an empty value as null, so the table's rows don't test empty strings; the pointers
    // stay valid as long as `environment`.
    const TLanguage language = LanguageOf([&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() || found->second.empty() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(language, GetParam().english ? TLanguage::English : TLanguage::German);
}

// A row's name ends the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Environments, LanguageOfTest, ::testing::ValuesIn(languages::Table),
                         [](const ::testing::TestParamInfo<languages::Row>& row) { return std::string(row.param.name); });

// A variable that is set but empty counts as not set, as it does for gettext.
TEST(LanguageOf, TakesAnEmptyVariableForOneNotSet)
{
    const std::map<std::string, std::string> environment{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "en_US.UTF-8"},
                                                         {"LANGUAGE", ""}, {"BRIXELON_LANGUAGE", ""}};
    // Empty strings are passed on as they are here; only LANG has a value that can lead to
    // English.
    EXPECT_EQ(LanguageOf([&](const char* name) -> const char* {
                  const auto found = environment.find(name);
                  return found == environment.end() ? nullptr : found->second.c_str();
              }),
              TLanguage::English);
}

class Spoken : public ::testing::Test {
protected:
    // Without this, a test that ends in English would break the next one that expects German.
    void TearDown() override { UseLanguage(TLanguage::German); }
};

TEST_F(Spoken, TextsReadAsTheLanguageChosen)
{
    constexpr TText text{"Teil %s fehlt", "Piece %s is missing"};
    EXPECT_EQ(Language(), TLanguage::German) << "German until another is chosen";
    EXPECT_STREQ(text, "Teil %s fehlt");
    EXPECT_EQ(Say(text, {"A.001"}), "Teil A.001 fehlt");
    UseLanguage(TLanguage::English);
    EXPECT_STREQ(text, "Piece %s is missing");
    EXPECT_EQ(Say(text, {"A.001"}), "Piece A.001 is missing");
}

TEST_F(Spoken, SayFillsInEachWordOnceAndLeavesAPercentInAWordAlone)
{
    // The %s brought in by the first word is not filled again: B goes to the second place, not
    // into "A.%s".
    EXPECT_EQ(Say({"%s bis %s", "%s to %s"}, {"A.%s", "B"}), "A.%s bis B");
    EXPECT_EQ(Say({"%s und %s", "%s and %s"}, {"nur"}), "nur und %s") << "a word too few leaves its place";
    EXPECT_EQ(Say({"100 %", "100%"}), "100 %");
}

} // namespace
} // namespace brixelon::test
