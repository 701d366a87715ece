// Validation and conversion of typed values. A text edit hands the committed text to its
// analyser: IsValidText may rewrite the text in place (and says whether it is usable),
// TextToValue gives the plain value of a text that IsValidText accepted. Products derive
// their own analysers. Numbers are read with '.' as the decimal mark under every locale.
#pragma once

#include <cstdint>

class ZTextAnalyzer {
public:
    virtual ~ZTextAnalyzer() = default;
    virtual bool IsValidText(char* ioText) = 0;
    virtual float TextToValue(const char* inText) = 0;
};

// A decimal number with an optional unit letter: n (1e-9), u (1e-6), m (1e-3), k (1e3) or
// M (1e6), written as one character right after the number. Blanks anywhere are ignored
// (IsValidText removes them).
class ZTextAnalyzerReal : public ZTextAnalyzer {
public:
    bool IsValidText(char* ioText) override;
    // The last character picks the unit, so the text should be one IsValidText accepted.
    float TextToValue(const char* inText) override;
};

// Removes every space in place; returns the length the text had before.
int32_t RemoveBlanks(char* ioText);
// Upper-cases the ASCII letters in place; other bytes (UTF-8 included) stay as they are.
void StringToUpper(char* ioText);

// The decimal number at the start of the text: optional sign, digits with an optional '.',
// optional exponent. Writes its value and returns the number of bytes it took; 0 (and the
// value 0) when the text does not start with a number. Independent of the locale.
int32_t ZReadLeadingNumber(const char* inText, double& outValue);
