#pragma once

#include <map>
#include <string>
#include <vector>

// Which language an environment gets, the one table for the engine's choice, the command line
// and the windows. Each row gives every variable that the choice reads, and that of the
// character set, which it does not: empty for one that is not set.
namespace languages {

inline const std::vector<std::string> Variables{"BRIXELON_LANGUAGE", "LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                                "LC_CTYPE", "LANG"};

struct Row {
    const char* name;
    std::map<std::string, std::string> set; // the variables set; the others are not
    bool english;
};

// Every variable of `row`, set or not, as the tests' programs take an environment.
inline std::map<std::string, std::string> Environment(const Row& row)
{
    std::map<std::string, std::string> environment;
    for (const std::string& variable : Variables)
        environment[variable] = row.set.contains(variable) ? row.set.at(variable) : "";
    return environment;
}

inline const std::vector<Row> Table{
    {"GermanLocale", {{"LANG", "de_DE.UTF-8"}}, false},
    {"AustrianLocale", {{"LANG", "de_AT.UTF-8"}}, false},
    {"C", {{"LANG", "C"}}, false},
    {"POSIX", {{"LANG", "POSIX"}}, false},
    {"CUtf8", {{"LANG", "C.UTF-8"}}, false},
    {"NothingSet", {}, false},
    {"AmericanLocale", {{"LANG", "en_US.UTF-8"}}, true},
    {"FrenchLocale", {{"LANG", "fr_FR.UTF-8"}}, true},
    // Not installed here, and English all the same: the name decides.
    {"PolishLocaleNotInstalled", {{"LANG", "pl_PL.UTF-8"}}, true},
    {"LanguageListBeforeTheLocale", {{"LANGUAGE", "en:de"}, {"LANG", "de_DE.UTF-8"}}, true},
    {"LanguageListGermanFirst", {{"LANGUAGE", "de:en"}, {"LANG", "en_US.UTF-8"}}, false},
    {"LanguageListSkipsLanguagesNotSpoken", {{"LANGUAGE", "fr:es:de_AT"}, {"LANG", "en_US.UTF-8"}}, false},
    {"LanguageListOfNoneSpokenLeavesTheLocale", {{"LANGUAGE", "fr"}, {"LANG", "de_DE.UTF-8"}}, false},
    {"LanguageListIgnoredInC", {{"LANGUAGE", "en"}, {"LANG", "C"}}, false},
    {"LanguageListIgnoredWithoutALocale", {{"LANGUAGE", "en"}}, false},
    {"LanguageListIgnoredWhereLcAllIsC", {{"LANGUAGE", "en"}, {"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, false},
    {"LanguageListHeededInCUtf8", {{"LANGUAGE", "en"}, {"LANG", "C.UTF-8"}}, true},
    {"LcAllOverLang", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, true},
    {"GermanLcAllOverLang", {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, false},
    {"LcAllOverLcMessages", {{"LC_ALL", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, false},
    {"LcMessagesOverLang", {{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, true},
    // The character set's category says nothing of the messages' language.
    {"LcCtypeIsNoLanguage", {{"LC_CTYPE", "en_US.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, false},
    {"OwnVariableEnglish", {{"BRIXELON_LANGUAGE", "en"}, {"LANG", "de_DE.UTF-8"}}, true},
    {"OwnVariableGerman",
     {{"BRIXELON_LANGUAGE", "de"}, {"LANGUAGE", "en"}, {"LC_ALL", "en_US.UTF-8"}, {"LANG", "en_US.UTF-8"}},
     false},
    {"OwnVariableOfAnotherLanguageIgnored", {{"BRIXELON_LANGUAGE", "fr"}, {"LANG", "en_US.UTF-8"}}, true},
};

} // namespace languages
