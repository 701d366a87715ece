/*
 * Simulates a native edit field in memory. Open copies the committed text mText into the working
 * copy mField with everything selected, and typing or Backspace then changes mField alone. Return,
 * Enter, Escape and loss of focus do not close the field here but call the owner's EndModal; the
 * text reaches mText only through Close(true).
 */
#include "gui/zheadlesstexteditimp.h"

#include <cstring>

#include "controls/ztextcut.h"

namespace {

constexpr int32_t kMinHeight = 14;
constexpr int32_t kMinWidth = 28;
constexpr size_t kMaxCharacters = kZTextEditTextSize - 1;

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx): the two bytes C3 A9
// count as one.
size_t CharacterCount(const std::string& inText) {
    size_t count = 0;
    for (unsigned char byte : inText) count += (byte & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

}  // namespace

void ZHeadlessTextEditImp::GetRect(ZRect& outRect) {
    outRect = mOpen ? mRect : ZRect{};
}

void ZHeadlessTextEditImp::SetText(const char* inText) {
    ZCopyTextCut(mText, inText, kZTextEditTextSize - 1);
}

void ZHeadlessTextEditImp::GetText(char* outBuffer, int32_t inLength) {
    if (!outBuffer || inLength < 0) return;
    ZCopyTextCut(outBuffer, mText, size_t(inLength));
}

bool ZHeadlessTextEditImp::Open(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) {
    if (mOpen || !mOwner) return false;
    const ZRect hit = mOwner->GetHitRect();
    const ZPoint origin = mOwner->GetOrigin();
    // The sums are made in 64 bits, so adding the origin cannot overflow before the result is
    // narrowed.
    ZRect r{ZClampToInt(int64_t(hit.left) + origin.x), ZClampToInt(int64_t(hit.top) + origin.y),
            ZClampToInt(int64_t(hit.right) + origin.x), ZClampToInt(int64_t(hit.bottom) + origin.y)};
    // A rect that is too flat grows about its centre: top 10 and bottom 18 give centre 14, hence 7
    // to 21.
    if (int64_t(r.bottom) - r.top < kMinHeight) {
        const int32_t centre = ZClampToInt((int64_t(r.top) + r.bottom) / 2);
        r.top = ZClampToInt(int64_t(centre) - kMinHeight / 2);
        r.bottom = ZClampToInt(int64_t(centre) + kMinHeight / 2);
    }
    if (int64_t(r.right) - r.left < kMinWidth) {
        const int32_t centre = ZClampToInt((int64_t(r.left) + r.right) / 2);
        r.left = ZClampToInt(int64_t(centre) - kMinWidth / 2);
        r.right = ZClampToInt(int64_t(centre) + kMinWidth / 2);
    }
    mRect = r;
    mField = mText;
    mAllSelected = true;
    mOpen = true;
    return true;
}

bool ZHeadlessTextEditImp::Close(bool inCommit) {
    if (!mOpen) return false;
    if (inCommit) {
        // Clears the whole buffer first, so no tail of a longer earlier text stays behind the new
        // one.
        std::memset(mText, 0, sizeof mText);
        ZCopyTextCut(mText, mField.c_str(), kZTextEditTextSize - 1);
    }
    mOpen = false;
    mAllSelected = false;
    mField.clear();
    return false;
}

void ZHeadlessTextEditImp::Type(const char* inText) {
    if (!mOpen || !inText) return;
    // Typing replaces a full selection; even an empty string clears it.
    if (mAllSelected) mField.clear();
    mAllSelected = false;
    // Character by character, up to the field's limit.
    size_t count = CharacterCount(mField);
    for (const char* p = inText; *p && count < kMaxCharacters;) {
        // Takes the lead byte with its continuation bytes, so the limit does not split a
        // character. The closing zero is no continuation byte and ends the scan.
        const char* next = p + 1;
        while ((static_cast<unsigned char>(*next) & 0xC0) == 0x80) ++next;
        mField.append(p, next);
        ++count;
        p = next;
    }
}

void ZHeadlessTextEditImp::PressKey(int32_t inKeyCode) {
    OnKeyDown(nullptr, 0, 0, inKeyCode, 0);
}

void ZHeadlessTextEditImp::LoseFocus() {
    if (mOpen && mOwner) mOwner->EndModal(false);
}

bool ZHeadlessTextEditImp::OnKeyDown(ZEvent*, char inCharacter, int32_t, int32_t inKeyCode, uint32_t) {
    if (!mOpen) return false;
    switch (inKeyCode) {
        case kZKeyReturn:
        case kZKeyEnter:
            if (mOwner) mOwner->EndModal(true);
            return true;
        case kZKeyEscape:
            if (mOwner) mOwner->EndModal(false);
            return true;
        case kZKeyBack:
            if (mAllSelected) {
                mField.clear();
            } else {
                // Backspace removes one whole character: for C3 A9 the loop drops A9, then the
                // line after it drops C3.
                while (!mField.empty() && (static_cast<unsigned char>(mField.back()) & 0xC0) == 0x80)
                    mField.pop_back();
                if (!mField.empty()) mField.pop_back();
            }
            mAllSelected = false;
            return true;
        default:
            break;
    }
    // The cast lets bytes from 0x80 up pass where char is signed. Control characters insert
    // nothing, yet the key still counts as handled while the field is open.
    if (static_cast<unsigned char>(inCharacter) >= 0x20) {
        const char text[2] = {inCharacter, 0};
        Type(text);
    }
    return true;
}

bool ZHeadlessTextEditImp::OnKeyRepeat(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                       uint32_t inTime) {
    return OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}
