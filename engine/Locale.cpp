#include "engine/Locale.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <optional>
#include <string>
#include <wchar.h>
#include <wctype.h>

namespace brixelon {

namespace {

std::atomic<TLanguage> chosen{TLanguage::German};

// "de" of "de_DE.UTF-8@euro".
std::string_view LanguagePart(std::string_view locale)
{
    return locale.substr(0, locale.find_first_of("_.@"));
}

TLanguage OfLocale(std::string_view locale)
{
    const std::string_view language = LanguagePart(locale);
    const bool german = language.empty() || language == "de" || language == "C" || language == "POSIX";
    return german ? TLanguage::German : TLanguage::English;
}

// The first value of `names` that is set and not empty.
std::string_view FirstSet(const std::function<const char*(const char*)>& variable,
                          std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const char* value = variable(name); value && *value)
            return value;
    return {};
}

// The first language of a LANGUAGE list that the program has, "de:fr" or "fr:en_GB".
std::optional<TLanguage> Listed(std::string_view list)
{
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view language = LanguagePart(list.substr(0, colon));
        if (language == "de")
            return TLanguage::German;
        if (language == "en")
            return TLanguage::English;
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return std::nullopt;
}

// The length of the well-formed UTF-8 sequence at the start of `text`; 0 when none starts
// there: a byte that is no UTF-8, an overlong form, a surrogate, beyond U+10FFFF.
std::size_t Utf8Length(std::string_view text)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                  ? 4
                                                                               : 0;
    if (length == 0 || length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    const unsigned char second = length > 1 ? byte(1) : 0;
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

std::string Escaped(unsigned char byte)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    return escape;
}

// Whether the locale named so is C, POSIX or none, or names UTF-8 as its character set: one
// whose texts need no conversion, known without loading it, as a command should start fast.
bool UnconvertedByName(std::string_view locale)
{
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return true;
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos)
        return false;
    std::string codeset;
    for (const char c : locale.substr(dot + 1, locale.find('@', dot) - dot - 1))
        if (c != '-')
            codeset += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return codeset == "utf8";
}

// The character set of the user's locale, when it is one to convert into: read once, by the
// locale's name, without setting the program's locale.
class TTerminalCharset {
public:
    TTerminalCharset()
    {
        if (UnconvertedByName(FirstSet([](const char* name) { return std::getenv(name); },
                                       {"LC_ALL", "LC_CTYPE", "LANG"})))
            return;
        locale_ = newlocale(LC_CTYPE_MASK, "", locale_t{});
        if (!locale_)
            return;
        const std::string codeset = nl_langinfo_l(CODESET, locale_);
        // C and POSIX name ASCII; their texts have always been UTF-8, as C.UTF-8's are.
        if (codeset != "UTF-8" && codeset != "ANSI_X3.4-1968")
            converter_ = iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-8");
    }
    ~TTerminalCharset()
    {
        if (converter_ != None)
            iconv_close(converter_);
        if (locale_)
            freelocale(locale_);
    }
    TTerminalCharset(const TTerminalCharset&) = delete;
    TTerminalCharset& operator=(const TTerminalCharset&) = delete;

    std::string Shown(std::string_view text)
    {
        std::string shown;
        for (std::size_t at = 0; at < text.size();) {
            const std::string_view rest = text.substr(at);
            const std::size_t length = Utf8Length(rest);
            if (length == 1) {
                shown += rest.front();
            } else if (length > 1) {
                shown += converter_ == None ? std::string(rest.substr(0, length)) : Converted(rest.substr(0, length));
            } else {
                const std::size_t own = converter_ == None ? 0 : OwnLength(rest);
                shown += own > 0 ? std::string(rest.substr(0, own)) : Escaped(static_cast<unsigned char>(rest.front()));
                at += std::max<std::size_t>(own, 1);
                continue;
            }
            at += length;
        }
        return shown;
    }

private:
    static inline const iconv_t None = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

    // One UTF-8 character in the terminal's character set, or as near as it comes.
    std::string Converted(std::string_view character)
    {
        const std::lock_guard<std::mutex> held(mutex_);
        std::string in(character);
        char out[32];
        char* from = in.data();
        std::size_t left = in.size();
        char* to = out;
        std::size_t room = sizeof out;
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(converter_, &from, &left, &to, &room) == static_cast<std::size_t>(-1) ||
            iconv(converter_, nullptr, nullptr, &to, &room) == static_cast<std::size_t>(-1))
            return "?";
        return std::string(out, static_cast<std::size_t>(to - out));
    }

    // The bytes of the character of the terminal's own character set at the start of `text`,
    // which is no UTF-8: a name's; 0 where none starts there, or it is a control character.
    std::size_t OwnLength(std::string_view text) const
    {
        const locale_t before = uselocale(locale_);
        std::mbstate_t state{};
        wchar_t character = 0;
        const std::size_t length = std::mbrtowc(&character, text.data(), text.size(), &state);
        uselocale(before);
        const bool whole = length > 0 && length <= text.size();
        return whole && !iswcntrl_l(static_cast<wint_t>(character), locale_) ? length : 0;
    }

    locale_t locale_ = locale_t{};
    iconv_t converter_ = None;
    std::mutex mutex_;
};

} // namespace

TLanguage LanguageOf(const std::function<const char*(const char*)>& variable)
{
    const std::string_view own = FirstSet(variable, {"BRIXELON_LANGUAGE"});
    if (own == "de")
        return TLanguage::German;
    if (own == "en")
        return TLanguage::English;
    const std::string_view locale = FirstSet(variable, {"LC_ALL", "LC_MESSAGES", "LANG"});
    if (!locale.empty() && locale != "C" && locale != "POSIX")
        if (const std::optional<TLanguage> listed = Listed(FirstSet(variable, {"LANGUAGE"})))
            return *listed;
    return OfLocale(locale);
}

void ChooseLanguage()
{
    UseLanguage(LanguageOf([](const char* name) { return std::getenv(name); }));
}

void UseLanguage(TLanguage language)
{
    chosen.store(language, std::memory_order_relaxed);
}

TLanguage Language()
{
    return chosen.load(std::memory_order_relaxed);
}

std::string Say(const TText& text, std::initializer_list<std::string_view> words)
{
    std::string said;
    const std::string_view chosenText = text.Chosen();
    const auto* word = words.begin();
    for (std::size_t at = 0; at < chosenText.size(); ++at) {
        if (chosenText.compare(at, 2, "%s") == 0 && word != words.end()) {
            said += *word++;
            ++at;
        } else {
            said += chosenText[at];
        }
    }
    return said;
}

std::string ForTheTerminal(std::string_view text)
{
    static TTerminalCharset charset;
    return charset.Shown(text);
}

} // namespace brixelon
