#include "version_text.h"

#include <cctype>
#include <cmath>
#include <charconv>
#include <string>

namespace Kestrafin::Qewt {

namespace {

// A number that starts at `text` (after blanks and a sign), as "%lf" would read it.
bool readNumber(std::string_view text, double& value) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at < text.size() && text[at] == '+') {
        ++at;
        if (at < text.size() && text[at] == '-') return false;  // one sign only
    }
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // As "%lf": overflow reads as infinity, underflow as zero, with the number's sign.
        const std::string_view number(first, size_t(result.ptr - first));
        const size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
        if (*first == '-') value = -value;
        return true;
    }
    return result.ec == std::errc();
}

}  // namespace

double scanVersionNumber(std::string_view text) {
    std::string copy(text);
    if (const size_t comma = copy.find(','); comma != std::string::npos) copy[comma] = '.';
    for (size_t at = 0; at < copy.size(); ++at) {
        double value = 0.0;
        if (readNumber(std::string_view(copy).substr(at), value)) return value;
    }
    return 0.0;
}

}  // namespace Kestrafin::Qewt
