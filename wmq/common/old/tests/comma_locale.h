// Switches the process to a locale whose decimal mark is a comma, where one is installed,
// for one scope.
#pragma once

#include <clocale>
#include <initializer_list>
#include <string>

namespace wmqtest {

struct CommaLocale {
    CommaLocale() {
        const char* before = std::setlocale(LC_NUMERIC, nullptr);
        saved = before ? before : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE", "German_Germany.1252", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_NUMERIC, name)) {
                active = *std::localeconv()->decimal_point == ',';
                break;
            }
        }
    }
    ~CommaLocale() { std::setlocale(LC_NUMERIC, saved.c_str()); }
    std::string saved;
    bool active = false;
};

}  // namespace wmqtest
