/*
 * Sets LC_CTYPE from the environment first and from a fixed list next, and accepts a locale only
 * once nl_langinfo reports UTF-8, because setlocale can succeed with another character set.
 */
#include "platform/linux/terminal/utf8_locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace {
// Tried in this order when the environment names no UTF-8 locale.
constexpr const char* fallbackLocales[] = {"C.UTF-8",    "C.utf8",      "en_US.UTF-8",
                                           "en_US.utf8", "de_DE.UTF-8", "de_DE.utf8"};
}  // namespace

bool utf8LocaleActive() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

bool chooseUtf8Locale() {
    if (std::setlocale(LC_CTYPE, "") != nullptr && utf8LocaleActive()) {
        return true;
    }
    for (const char* name : fallbackLocales) {
        if (std::setlocale(LC_CTYPE, name) != nullptr && utf8LocaleActive()) {
            return true;
        }
    }
    // A locale that loaded without being UTF-8 is still in force here, so a failed search ends in
    // a known one.
    std::setlocale(LC_CTYPE, "C");
    return false;
}
