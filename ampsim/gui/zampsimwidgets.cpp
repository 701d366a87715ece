/*
 * Composes the about overlay's image, turns knob drags into values and reads the numbers and words
 * a user types into a value box. The dial filters presses and moves through its exclusion rects
 * before the base class sees them, and keeps drag progress in the base's pixel sum and start
 * value. Each analyser first tests a text for validity and then converts it to the plain parameter
 * range (0..100 or 0..127), sharing the word test and the leading-number reader below.
 */
#include "zampsimwidgets.h"

#include <array>
#include <cmath>
#include <cstring>

#include "gui/zbitmap.h"
#include "gui/zcanvas.h"
#include "gui/zoffscreencanvas.h"

namespace ampsim {

namespace {

constexpr ZColor kWhite = {255, 255, 255};
constexpr int32_t kTextFlags = kZAlignLeft | kZAlignTop;
constexpr int32_t kTextWidening = 3;
constexpr const char* kFontName = "Arial";
constexpr int32_t kFontSize = 9;

// True when the text, upper-cased as a whole, is one of the words. Blanks count.
bool IsWord(const char* inText, std::initializer_list<const char*> inWords) {
    if (!inText) return false;
    // The zeroed buffer stays terminated after the bounded copy. A text that does not fit is
    // refused, since its cut-off copy could equal a word by accident.
    char upper[kZTextEditTextSize] = {};
    std::strncpy(upper, inText, sizeof upper - 1);
    if (std::strlen(inText) >= sizeof upper) return false;
    StringToUpper(upper);
    for (const char* word : inWords)
        if (std::strcmp(upper, word) == 0) return true;
    return false;
}

double LeadingNumber(const char* inText) {
    double value = 0.0;
    ZReadLeadingNumber(inText, value);
    return value;
}

}  // namespace

// ---- ZAmpSimAboutDisp ----

ZAmpSimAboutDisp::~ZAmpSimAboutDisp() = default;

void ZAmpSimAboutDisp::DrawLine(const std::string& inText, const ZPoint& inAt) {
    const ZRect rect = GetRect();
    // Positions are relative to the overlay, so its corner is added, in 64 bits and then clamped,
    // so that extreme coordinates cannot overflow.
    ZRect at = GetTextRect(ZClampToInt(int64_t(rect.left) + inAt.x), ZClampToInt(int64_t(rect.top) + inAt.y),
                           inText.c_str());
    at.right = ZClampToInt(int64_t(at.right) + kTextWidening);
    GetOffscreenCanvas()->DrawText(inText.c_str(), at, kTextFlags);
}

void ZAmpSimAboutDisp::DrawEnabled(ZCanvas* inCanvas, uint32_t) {
    if (!inCanvas) return;
    const ZRect rect = GetRect();
    // The image is composed only when PrepareOffscreen asks for it; the copy at the end runs on
    // each paint. Drawing and copying both use the overlay's own rect coordinates, so the source
    // point is rect's corner and not 0, 0.
    if (PrepareOffscreen(inCanvas)) {
        ZOffscreenCanvas* image = GetOffscreenCanvas();
        if (ZBitmap* bitmap = GetAboutBitmap()) {
            const ZRect to = {ZClampToInt(int64_t(rect.left) + mImageRect.left),
                              ZClampToInt(int64_t(rect.top) + mImageRect.top),
                              ZClampToInt(int64_t(rect.left) + mImageRect.right),
                              ZClampToInt(int64_t(rect.top) + mImageRect.bottom)};
            image->DrawBitmap(bitmap, to, {0, 0});
        }
        image->SetColor(kWhite, 255);
        image->SetFont(kFontName, kFontSize, 0);
        DrawLine("Tubeline Ver " + mShortVersion, GetFirstTextPosition());
        DrawLine(mLegal, GetSecondTextPosition());
        SetRepaintMark(false);
    }
    inCanvas->CopyCanvas(GetOffscreenCanvas(), rect, {rect.left, rect.top});
}

// ---- ZCustomAnimDial ----

ZCustomAnimDial::~ZCustomAnimDial() = default;

ZCustomAnimDial* ZCustomAnimDial::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                         ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                         const ZPoint& inOffset, int32_t inDirectionFlags, int32_t inAngleStart,
                                         int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY) {
    return ZCreateFilmDial<ZCustomAnimDial>(inGuiEditor, inRect, inTag, inBitmap, inFrameCount, inFrameHeight,
                                            inOffset, inDirectionFlags, inAngleStart, inAngleEnd, inCentreX,
                                            inCentreY);
}

bool ZCustomAnimDial::IsExcluded(const ZPoint& inPoint) const {
    // Right and bottom edges lie outside, so a rect whose edges are equal excludes no point.
    for (const ZRect& r : mExclusion) {
        if (inPoint.x >= r.left && inPoint.x < r.right && inPoint.y >= r.top && inPoint.y < r.bottom) return true;
    }
    return false;
}

bool ZCustomAnimDial::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                  uint32_t inTime) {
    if (IsExcluded(inPoint)) return false;
    return ZCorvineAnimDial::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZCustomAnimDial::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                   uint32_t inTime) {
    if (IsExcluded(inPoint)) return true;
    return ZCorvineAnimDial::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

float ZCustomAnimDial::LinearDragValue(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    const ZPoint last = GetDragLastPoint();
    if (inPoint == last) return GetValue();
    // Right and up both count as positive: from (100, 50) to (110, 40) is 10 + 10 = 20 pixels, one
    // step at the default divisor.
    const int64_t moved = (int64_t(inPoint.x) - last.x) + (int64_t(last.y) - inPoint.y);
    const int32_t sum = ZClampToInt(int64_t(GetDragPixelSum()) + moved);
    SetDragPixelSum(sum);
    // Wide, so that the least sum over a divisor of -1 cannot overflow.
    const int32_t steps = mStepDivisor == 0 ? sum : ZClampToInt(int64_t(sum) / mStepDivisor);
    const float step = GetSensitivity() * (IsFineGesture() ? GetFineFactor() : 1.0f);
    // The value is worked out from the drag's start, not from the current value. The sum keeps its
    // remainder: 45 pixels give 2 steps of 20, and 15 more complete the third.
    const float value = OffsetValue(GetDragStartValue(), steps, step);
    if (value > 0.0f && value < 1.0f) return value;
    // Past an end the counting starts again there, so a reversal acts at once.
    if (value >= 1.0f) {
        // Re-base only after steps past the end. With the start at 1.0, a move 10 pixels down
        // still gives 0 steps; clearing the sum there would lose those pixels, and a slow drag
        // could never leave the end.
        if (steps > 0) SetDragStartValue(1.0f), SetDragPixelSum(0);
        return 1.0f;
    }
    if (steps < 0) SetDragStartValue(0.0f), SetDragPixelSum(0);
    return 0.0f;
}

// ---- Analysers ----

float ZTextAnalyzerX10::TextToValue(const char* inText) {
    // A typed "7.5" becomes 75 on the 0..100 range; the result is not clamped here.
    return float(LeadingNumber(inText) * 10.0);
}

bool ZTextAnalyzerX10AndOff::IsValidText(char* ioText) {
    // The word first, as typed: the number test removes blanks in place.
    return IsWord(ioText, {"OFF"}) || ZTextAnalyzerX10::IsValidText(ioText);
}

float ZTextAnalyzerX10AndOff::TextToValue(const char* inText) {
    if (IsWord(inText, {"OFF"})) return 0.0f;
    return ZTextAnalyzerX10::TextToValue(inText);
}

double ZTextAnalyzerOutput::StepLevel(int32_t inStep) {
    if (inStep <= 0) return -90.0;
    if (inStep > 127) inStep = 127;
    // Adding 0.5 before floor rounds to the nearest tenth: step 64 gives -11.905, stored as -11.9,
    // and step 1 gives -84.2. Step 0 has no finite logarithm, hence the fixed -90 above.
    return std::floor(40.0 * std::log10(double(inStep) / 127.0) * 10.0 + 0.5) / 10.0;
}

bool ZTextAnalyzerOutput::IsValidText(char* ioText) {
    return IsWord(ioText, {"-INF", "INF"}) || ZTextAnalyzerReal::IsValidText(ioText);
}

float ZTextAnalyzerOutput::TextToValue(const char* inText) {
    // Built once, on the first call. The levels rise with the step, which the search below relies
    // on to find the lowest matching step.
    static const std::array<double, 128> kLevels = [] {
        std::array<double, 128> levels{};
        for (int32_t i = 0; i < 128; ++i) levels[size_t(i)] = StepLevel(i);
        return levels;
    }();
    if (IsWord(inText, {"-INF", "INF"})) return 0.0f;
    const double level = LeadingNumber(inText);
    // Written as a negated comparison so that NaN also ends at 0.
    if (!(level >= -90.0)) return 0.0f;
    if (level >= 0.0) return 127.0f;
    // A typed -12 skips step 63 (-12.2) and takes step 64 (-11.9). Anything above -90 and up to
    // -84.2 gives step 1.
    for (int32_t i = 0; i < 128; ++i)
        if (kLevels[size_t(i)] >= level) return float(i);
    return 127.0f;
}

}  // namespace ampsim
