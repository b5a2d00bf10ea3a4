/*
 * Settles the process's character type locale and answers what it can encode. chooseLocale must
 * run before the other functions are of use, since they read whatever locale is current at the
 * call and keep no state of their own.
 */
#include "platform/linux/terminal/character_set.h"

#include <langinfo.h>

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {
// Tried in this order when the environment names a UTF-8 locale that the
// system lacks.
constexpr const char* utf8Locales[] = {"C.UTF-8",    "C.utf8",      "en_US.UTF-8",
                                       "en_US.utf8", "de_DE.UTF-8", "de_DE.utf8"};

// The locale that the environment names for the character type, as the C
// library looks it up.
const char* requestedLocale() {
    // The first variable that is set and not empty wins, so an empty LC_ALL falls through to
    // LC_CTYPE.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return "";
}

bool namesUtf8(const char* locale) {
    std::string lower(locale);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}
}  // namespace

void chooseLocale() {
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        return;
    }
    if (namesUtf8(requestedLocale())) {
        for (const char* name : utf8Locales) {
            // A locale that loads but reports another codeset is passed over; it stays set until
            // the next candidate or the final "C" replaces it.
            if (std::setlocale(LC_CTYPE, name) != nullptr && utf8LocaleActive()) {
                return;
            }
        }
    }
    std::setlocale(LC_CTYPE, "C");
}

bool utf8LocaleActive() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

bool localeHas(char32_t codePoint) {
    char bytes[MB_LEN_MAX];
    // A fresh zeroed state makes each conversion start afresh, independent of earlier calls.
    std::mbstate_t state{};
    return std::wcrtomb(bytes, static_cast<wchar_t>(codePoint), &state) !=
           static_cast<std::size_t>(-1);
}

std::string localeTextOf(char32_t codePoint) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(codePoint), &state);
    if (length == static_cast<std::size_t>(-1)) {
        return "?";
    }
    // The length is passed because wcrtomb adds no terminating zero to the bytes.
    return std::string(bytes, length);
}
