#include "controls/ztextanalyzer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

bool IsDigit(char inCharacter) {
    return inCharacter >= '0' && inCharacter <= '9';
}

// The unit letters and their factors. The small factors are single-precision constants
// widened to double, as the values typed into the old editors were always converted so.
double UnitFactor(char inUnit) {
    switch (inUnit) {
        case 'M':
            return 1000000.0;
        case 'k':
            return 1000.0;
        case 'm':
            return double(0.001f);
        case 'u':
            return double(0.000001f);
        case 'n':
            return double(0.000000001f);
        default:
            return 1.0;
    }
}

}  // namespace

int32_t ZReadLeadingNumber(const char* inText, double& outValue) {
    outValue = 0.0;
    if (!inText) return 0;
    const char* p = inText;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* mantissa = p;
    int32_t digits = 0;
    // Decimal magnitude of the mantissa: the digits before the point from the first
    // non-zero one, or minus the zeros after the point before the first non-zero digit.
    int64_t magnitude = 0;
    bool nonZero = false;
    while (IsDigit(*p)) {
        nonZero = nonZero || *p != '0';
        if (nonZero) ++magnitude;
        ++p, ++digits;
    }
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) {
            if (!nonZero && *p == '0') --magnitude;
            nonZero = nonZero || *p != '0';
            ++p, ++digits;
        }
    }
    if (digits == 0) return 0;
    // An exponent counts only with at least one digit.
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        bool negativeExponent = false;
        if (*e == '+' || *e == '-') {
            negativeExponent = *e == '-';
            ++e;
        }
        if (IsDigit(*e)) {
            int64_t exponent = 0;
            for (; IsDigit(*e); ++e) {
                if (exponent < 1000000000) exponent = exponent * 10 + (*e - '0');
            }
            magnitude += negativeExponent ? -exponent : exponent;
            p = e;
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(mantissa, p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large is infinite, too small is 0, as with strtod.
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc() || result.ptr != p) {
        return 0;
    }
    outValue = negative ? -value : value;
    return int32_t(p - inText);
}

bool ZTextAnalyzerReal::IsValidText(char* ioText) {
    if (!ioText) return false;
    RemoveBlanks(ioText);
    if (!*ioText) return false;
    double value;
    const int32_t used = ZReadLeadingNumber(ioText, value);
    const char* rest = ioText + used;
    if (!*rest) return used > 0;
    return used > 0 && rest[1] == 0 && std::strchr("numkM", *rest) != nullptr;
}

float ZTextAnalyzerReal::TextToValue(const char* inText) {
    if (!inText || !*inText) return 0.0f;
    double value;
    ZReadLeadingNumber(inText, value);
    return float(value * UnitFactor(inText[std::strlen(inText) - 1]));
}

int32_t RemoveBlanks(char* ioText) {
    if (!ioText) return 0;
    char* out = ioText;
    const char* in = ioText;
    for (; *in; ++in) {
        if (*in != ' ') *out++ = *in;
    }
    *out = 0;
    return int32_t(in - ioText);
}

void StringToUpper(char* ioText) {
    if (!ioText) return;
    for (char* p = ioText; *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    }
}
