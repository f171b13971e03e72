#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace brixelon {

// The program speaks German, its own language, and English to everyone else: English serves
// a French or a Polish user better than German does.
enum class TLanguage { German, English };

// The language that an environment asks for, `variable` giving a variable's value or null.
// BRIXELON_LANGUAGE=de or en decides; else as gettext reads them for messages: the first of
// LANGUAGE's list that is German or English, unless the locale is C or POSIX, where gettext
// ignores the list; else the locale that LC_ALL, LC_MESSAGES or LANG names, the first one
// set. By its name only, so that it does not matter which locales are installed: German for
// de…, C, POSIX and none, English for every other.
TLanguage LanguageOf(const std::function<const char*(const char*)>& variable);

// Chooses the language from the program's environment: once at start, before any thread,
// by the command line and the windows alike.
void ChooseLanguage();
// Speaks `language` from now on; for tests.
void UseLanguage(TLanguage language);
// The language chosen; German until one is.
TLanguage Language();

// A text in both languages, side by side, which reads as the one chosen. Made of both, so that
// none can be written without its English.
struct TText {
    constexpr TText(const char* inGerman, const char* inEnglish) : german(inGerman), english(inEnglish) {}

    const char* german;
    const char* english;

    const char* Chosen() const { return Language() == TLanguage::English ? english : german; }
    operator const char*() const { return Chosen(); }
};

// `text` in the chosen language, each "%s" in it replaced by the next of `words`.
std::string Say(const TText& text, std::initializer_list<std::string_view> words = {});

// `text`, UTF-8, as the terminal takes it, in the character set of the user's locale
// (LC_ALL, LC_CTYPE, LANG): converted there where that is not UTF-8, characters that it
// lacks written as near as it has them ("…" as "..."). Bytes that are no UTF-8, such as a
// Latin-1 file name, are a name's own: they stay as they are where the locale's character set
// has them, and are written "\xNN" where it does not. Where the locale is C or POSIX, or not
// installed, the terminal is taken for UTF-8, as it is for C.UTF-8.
std::string ForTheTerminal(std::string_view text);

} // namespace brixelon
