/*
 * Implements a menu control in two layers: an imp that holds the items, their check and enable
 * marks, the selected index and the pop-up position, and a control that forwards to it and
 * converts between index and parameter value. A press opens the pop-up through the imp; a
 * committed end reads the imp's selected index and notifies the matching value. SetValue works the
 * other way and brings the selection and the single check mark into line with the value. A bound
 * control refills its items from the parameter storage before the base class updates. The imp may
 * be absent, so nearly all access goes through HasImp.
 */
#include "controls/zmatrixmenu.h"

#include <cstring>

#include "controls/ztextcut.h"
#include "gui/zcanvas.h"
#include "gui/zeditorwrapper.h"
#include "gui/zguieditor.h"
#include "misc/zassert.h"
#include "old/zparameterstoragebase.h"

namespace {

constexpr const char* kMatrixMenuSource = "wmq/common/controls/zmatrixmenu";
// One less than the item's text array, so a text cut to this many characters leaves the last byte
// free for the terminating zero.
constexpr size_t kMatrixMenuMaxText = kZMatrixMenuTextSize - 1;

ZMatrixMenuItem MakeItem(const char* inText) {
    ZMatrixMenuItem item;
    ZCopyTextCut(item.text, inText, kMatrixMenuMaxText);
    return item;
}

// Adds in 64 bits and clamps the result, because a plain int32_t addition of extreme coordinates
// would be undefined on overflow.
int32_t Sum(int32_t inA, int32_t inB) {
    return ZClampToInt(int64_t(inA) + inB);
}

}  // namespace

// ---- ZMatrixMenuImp ----

bool ZMatrixMenuImp::InsertItem(int32_t inIndex, const char* inText) {
    // The copy is built before the vector changes, so inText may even point into an item of this
    // list: inserting can move the items and would leave such a pointer dangling.
    const ZMatrixMenuItem item = MakeItem(inText);
    // An index outside the list appends instead of failing; with three items, both -1 and 3 add
    // the new one at the end.
    if (IsValidIndex(inIndex))
        mItems.insert(mItems.begin() + inIndex, item);
    else
        mItems.push_back(item);
    return true;
}

// Passes the item count, which is one past the last valid index, and so takes the appending branch
// of InsertItem.
bool ZMatrixMenuImp::AddItem(const char* inText) {
    return InsertItem(GetItemCount(), inText);
}

bool ZMatrixMenuImp::RemoveItem(int32_t inIndex) {
    if (!IsValidIndex(inIndex)) return false;
    mItems.erase(mItems.begin() + inIndex);
    return true;
}

bool ZMatrixMenuImp::RemoveAllItems() {
    // Only the items go. mSelectedIndex keeps its number, and the index checks in GetItemText and
    // SetItemText make access to the selected text return false while the list is empty.
    mItems.clear();
    return true;
}

void ZMatrixMenuImp::Reserve(int32_t inCount) {
    // Zero and negative counts are skipped; a negative one cast to size_t would become a huge
    // request and make reserve throw.
    if (inCount > 0) mItems.reserve(size_t(inCount));
}

void ZMatrixMenuImp::SetSelectedIndex(int32_t inIndex) {
    // An index without an item becomes -1, the mark for no selection, so the items must be in the
    // list before one of them is selected.
    mSelectedIndex = IsValidIndex(inIndex) ? inIndex : -1;
}

bool ZMatrixMenuImp::SetSelectedItemText(const char* inText) {
    return SetItemText(mSelectedIndex, inText);
}

bool ZMatrixMenuImp::GetSelectedItemText(char* outBuffer, int32_t inLength) {
    return GetItemText(mSelectedIndex, outBuffer, inLength);
}

bool ZMatrixMenuImp::SetItemText(int32_t inIndex, const char* inText) {
    if (!IsValidIndex(inIndex)) return false;
    ZMatrixMenuItem& item = mItems[size_t(inIndex)];
    // Clears the whole array first, so no tail of a longer former text remains behind a shorter
    // new one.
    std::memset(item.text, 0, sizeof item.text);
    ZCopyTextCut(item.text, inText, kMatrixMenuMaxText);
    return true;
}

bool ZMatrixMenuImp::GetItemText(int32_t inIndex, char* outBuffer, int32_t inLength) {
    // A negative length is refused here because the cast to size_t below would turn it into a huge
    // limit.
    if (!IsValidIndex(inIndex) || !outBuffer || inLength < 0) return false;
    ZCopyTextCut(outBuffer, mItems[size_t(inIndex)].text, size_t(inLength));
    return true;
}

void ZMatrixMenuImp::SetItemChecked(int32_t inIndex, bool inChecked) {
    if (IsValidIndex(inIndex)) mItems[size_t(inIndex)].checked = inChecked ? 1 : 0;
}

void ZMatrixMenuImp::SetAllItemsChecked(bool inChecked) {
    for (ZMatrixMenuItem& item : mItems) item.checked = inChecked ? 1 : 0;
}

void ZMatrixMenuImp::CheckOnlyItem(int32_t inIndex) {
    // Each item is written, so the former check mark goes in the same pass; an index outside the
    // list, such as -1, leaves no item checked.
    for (size_t i = 0; i < mItems.size(); ++i) mItems[i].checked = int32_t(i) == inIndex ? 1 : 0;
}

bool ZMatrixMenuImp::IsItemChecked(int32_t inIndex) {
    return IsValidIndex(inIndex) && mItems[size_t(inIndex)].checked != 0;
}

void ZMatrixMenuImp::SetItemEnabled(int32_t inIndex, bool inEnabled) {
    if (IsValidIndex(inIndex)) mItems[size_t(inIndex)].enabled = inEnabled ? 1 : 0;
}

void ZMatrixMenuImp::SetAllItemsEnabled(bool inEnabled) {
    for (ZMatrixMenuItem& item : mItems) item.enabled = inEnabled ? 1 : 0;
}

bool ZMatrixMenuImp::IsItemEnabled(int32_t inIndex) {
    return IsValidIndex(inIndex) && mItems[size_t(inIndex)].enabled != 0;
}

// Placements 1 to 6 pick a corner or the middle of the top or bottom edge of the hit rectangle,
// any other code the mouse point; the menu's origin is then added. With origin (100, 50) and a hit
// rectangle with left 10, right 30 and bottom 40, placement 6 takes (20, 40) and returns (120,
// 90).
ZPoint ZMatrixMenuImp::GetPopupPosition(const ZPoint& inMousePoint) {
    if (!mMatrixMenu) {
        WMQ_ASSERT("mMatrixMenu != 0L", kMatrixMenuSource, __LINE__);
        return inMousePoint;
    }
    const ZPoint origin = mMatrixMenu->GetOrigin();
    const ZRect r = mMatrixMenu->GetHitRect();
    // The edges are summed in 64 bits, since left + right can exceed int32_t before the division.
    const int32_t middle = ZClampToInt((int64_t(r.left) + r.right) / 2);
    ZPoint point;
    switch (mPlacement) {
        case 1:
            point = {r.left, r.top};
            break;
        case 2:
            point = {r.left, r.bottom};
            break;
        case 3:
            point = {r.right, r.top};
            break;
        case 4:
            point = {r.right, r.bottom};
            break;
        case 5:
            point = {middle, r.top};
            break;
        case 6:
            point = {middle, r.bottom};
            break;
        default:
            point = inMousePoint;
            break;
    }
    return {Sum(origin.x, point.x), Sum(origin.y, point.y)};
}

// ---- ZMatrixMenu ----

ZMatrixMenu::ZMatrixMenu(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZControl(inGuiEditor, inRect, inTag) {
    ZEditorWrapper* theEditorWrapper = WrapperForImp(inGuiEditor, kMatrixMenuSource, __LINE__);
    if (!theEditorWrapper) return;
    // The wrapper creates the imp, but the control owns it from here on and deletes it in its
    // destructor.
    mMatrixMenuImp = theEditorWrapper->CreateMatrixMenuImp();
    if (!mMatrixMenuImp) {
        WMQ_ASSERT("mMatrixMenuImp != 0L", kMatrixMenuSource, __LINE__);
        return;
    }
    // The imp needs this back pointer to ask for the origin and hit rectangle in GetPopupPosition.
    mMatrixMenuImp->SetMatrixMenu(this);
}

ZMatrixMenu::~ZMatrixMenu() {
    delete mMatrixMenuImp;
}

ZMatrixMenu* ZMatrixMenu::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                 int32_t inItemsPerColumn, int32_t inPlacement) {
    ZMatrixMenu* menu = new ZMatrixMenu(inGuiEditor, inRect, inTag);
    // Both settings are stored in the imp, so they can only follow the constructor that creates
    // it; without an imp they are dropped.
    menu->SetItemsPerColumn(inItemsPerColumn);
    menu->SetPlacement(inPlacement);
    return menu;
}

// The caller passes its own __LINE__, so the assertion reports the forwarding method and not this
// helper. Callers answer false, 0 or -1 when it fails.
bool ZMatrixMenu::HasImp(int32_t inLine) {
    if (mMatrixMenuImp) return true;
    WMQ_ASSERT("mMatrixMenuImp != 0L", kMatrixMenuSource, inLine);
    return false;
}

int32_t ZMatrixMenu::ValueToIndex(float inValue) {
    return StepIndexOf(inValue);
}

float ZMatrixMenu::IndexToValue(int32_t inIndex) {
    return StepValueOf(inIndex);
}

void ZMatrixMenu::Draw(ZCanvas* inCanvas, uint32_t inTime) {
    // Tested directly and not through HasImp, so that repainting a control without an imp does not
    // assert each time.
    if (!mMatrixMenuImp) {
        // Without its imp the control stays blank.
        SetDirty(false);
        return;
    }
    ZControl::Draw(inCanvas, inTime);
}

bool ZMatrixMenu::OnModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    if (!HasImp(__LINE__)) return false;
    return mMatrixMenuImp->Popup(inEvent, inPoint);
}

bool ZMatrixMenu::OnModalEnd(bool inCommit) {
    if (!HasImp(__LINE__)) return false;
    const bool result = mMatrixMenuImp->ClosePopup(inCommit);
    // A cancelled pop-up stops here: no redraw is requested and no value is notified.
    if (!inCommit) return result;
    SetDirty(true);
    // The index is read after ClosePopup, so a selection made while closing counts. The result was
    // saved beforehand and no member is used after the notification, which matters if a listener
    // destroys the control.
    NotifyValueChanged(GetTag(), IndexToValue(mMatrixMenuImp->GetSelectedIndex()));
    return result;
}

void ZMatrixMenu::UpdateFromStorage(int32_t inTag) {
    ZParameterStorageBase* storage = GetParameterStorage();
    // Only a bound control rebuilds its list, and only for its own tag or the one that addresses
    // all controls; the base class call below runs in every case.
    if (storage && (inTag == GetTag() || inTag == kZAllTags) && IsBound() && mMatrixMenuImp) {
        const int32_t tag = GetTag();
        const int32_t count = storage->GetListTextCount(tag);
        RemoveAllItems();
        mMatrixMenuImp->Reserve(count);
        for (int32_t i = 0; i < count; ++i) {
            // Zeroed for each item, so an entry for which the storage writes nothing is still
            // added, as an empty text, and later items keep their indices.
            char text[kZMatrixMenuTextSize] = {};
            storage->GetListText(tag, i, text, int32_t(kMatrixMenuMaxText));
            ZTrimCutCharacter(text);
            AddItem(text);
        }
    }
    // Comes after the refill because a selection made while the list is empty would end as -1.
    ZControl::UpdateFromStorage(inTag);
}

void ZMatrixMenu::SetValue(float inValue) {
    ZControl::SetValue(inValue);
    // Uses GetValue and not inValue, so the selection follows what the base class actually stored.
    const int32_t index = ValueToIndex(GetValue());
    SetSelectedIndex(index);
    // Runs even when the index is unchanged, since freshly refilled items carry no mark for the
    // current value yet.
    CheckOnlyItem(index);
}

// Moves a value by a number of steps. With nothing selected, one step is used up to show the
// current item, so 3 steps move by 2 and a single step by 0. A bound control leaves the rest to
// the base class; an unbound one counts in item indices.
float ZMatrixMenu::OffsetValue(float inValue, int32_t inSteps, float inScale) {
    int32_t steps = inSteps;
    // Nothing shown yet: the first step shows the value's own item.
    if (GetSelectedIndex() == -1) {
        if (steps >= 1)
            --steps;
        else if (steps <= -1)
            ++steps;
    }
    if (IsBound()) return ZControl::OffsetValue(inValue, steps, inScale);
    const float step = GetStep();
    // Fewer than two positions leave nothing to step through. A step of 0.25 gives int(4.5) = 4
    // positions and passes; the negated comparison also catches a NaN step.
    if (!(step > 0.0f) || ZTruncToInt(1.0f / step + 0.5f) < 2) return 0.0f;
    // The scaled steps lose their fraction: 3 steps at scale 0.5 move the index by 1, while 1 step
    // at that scale does not move it. The sum is 64 bits wide and clamped afterwards.
    const int64_t index = int64_t(ValueToIndex(inValue)) + ZTruncToInt(double(float(steps) * inScale));
    return IndexToValue(ZClampToInt(index));
}

bool ZMatrixMenu::InsertItem(int32_t inIndex, const char* inText) {
    return HasImp(__LINE__) && mMatrixMenuImp->InsertItem(inIndex, inText);
}

bool ZMatrixMenu::AddItem(const char* inText) {
    return HasImp(__LINE__) && mMatrixMenuImp->AddItem(inText);
}

bool ZMatrixMenu::RemoveItem(int32_t inIndex) {
    return HasImp(__LINE__) && mMatrixMenuImp->RemoveItem(inIndex);
}

bool ZMatrixMenu::RemoveAllItems() {
    return HasImp(__LINE__) && mMatrixMenuImp->RemoveAllItems();
}

int32_t ZMatrixMenu::GetItemCount() {
    return HasImp(__LINE__) ? mMatrixMenuImp->GetItemCount() : 0;
}

void ZMatrixMenu::SetSelectedIndex(int32_t inIndex) {
    // An unchanged index returns early and so causes no redraw.
    if (!HasImp(__LINE__) || inIndex == mMatrixMenuImp->GetSelectedIndex()) return;
    mMatrixMenuImp->SetSelectedIndex(inIndex);
    SetDirty(true);
}

int32_t ZMatrixMenu::GetSelectedIndex() {
    return HasImp(__LINE__) ? mMatrixMenuImp->GetSelectedIndex() : -1;
}

void ZMatrixMenu::SetItemsPerColumn(int32_t inCount) {
    if (HasImp(__LINE__)) mMatrixMenuImp->SetItemsPerColumn(inCount);
}

int32_t ZMatrixMenu::GetItemsPerColumn() {
    return HasImp(__LINE__) ? mMatrixMenuImp->GetItemsPerColumn() : 0;
}

void ZMatrixMenu::SetPlacement(int32_t inCode) {
    if (HasImp(__LINE__)) mMatrixMenuImp->SetPlacement(inCode);
}

int32_t ZMatrixMenu::GetPlacement() {
    return HasImp(__LINE__) ? mMatrixMenuImp->GetPlacement() : 0;
}

bool ZMatrixMenu::SetSelectedItemText(const char* inText) {
    return HasImp(__LINE__) && mMatrixMenuImp->SetSelectedItemText(inText);
}

bool ZMatrixMenu::GetSelectedItemText(char* outBuffer, int32_t inLength) {
    return HasImp(__LINE__) && mMatrixMenuImp->GetSelectedItemText(outBuffer, inLength);
}

bool ZMatrixMenu::SetItemText(int32_t inIndex, const char* inText) {
    return HasImp(__LINE__) && mMatrixMenuImp->SetItemText(inIndex, inText);
}

bool ZMatrixMenu::GetItemText(int32_t inIndex, char* outBuffer, int32_t inLength) {
    return HasImp(__LINE__) && mMatrixMenuImp->GetItemText(inIndex, outBuffer, inLength);
}

void ZMatrixMenu::SetItemChecked(int32_t inIndex, bool inChecked) {
    if (HasImp(__LINE__)) mMatrixMenuImp->SetItemChecked(inIndex, inChecked);
}

void ZMatrixMenu::SetAllItemsChecked(bool inChecked) {
    if (HasImp(__LINE__)) mMatrixMenuImp->SetAllItemsChecked(inChecked);
}

void ZMatrixMenu::CheckOnlyItem(int32_t inIndex) {
    if (HasImp(__LINE__)) mMatrixMenuImp->CheckOnlyItem(inIndex);
}

bool ZMatrixMenu::IsItemChecked(int32_t inIndex) {
    return HasImp(__LINE__) && mMatrixMenuImp->IsItemChecked(inIndex);
}

void ZMatrixMenu::SetItemEnabled(int32_t inIndex, bool inEnabled) {
    if (HasImp(__LINE__)) mMatrixMenuImp->SetItemEnabled(inIndex, inEnabled);
}

void ZMatrixMenu::SetAllItemsEnabled(bool inEnabled) {
    if (HasImp(__LINE__)) mMatrixMenuImp->SetAllItemsEnabled(inEnabled);
}

bool ZMatrixMenu::IsItemEnabled(int32_t inIndex) {
    return HasImp(__LINE__) && mMatrixMenuImp->IsItemEnabled(inIndex);
}

// ---- drawn variants ----

ZAnimMatrixMenu::~ZAnimMatrixMenu() = default;

void ZAnimMatrixMenu::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    // The selected index serves as the frame number, so the film strip must hold its frames in
    // item order; without a selection -1 is passed on.
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), GetSelectedIndex(), true);
}

void ZAnimMatrixMenu::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), GetSelectedIndex(), false);
}

ZAnimMatrixMenu* ZAnimMatrixMenu::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                         ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                         const ZPoint& inOffset, int32_t inItemsPerColumn, int32_t inPlacement) {
    ZAnimMatrixMenu* menu = new ZAnimMatrixMenu(inGuiEditor, inRect, inTag);
    menu->SetItemsPerColumn(inItemsPerColumn);
    menu->SetPlacement(inPlacement);
    menu->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, inOffset);
    return menu;
}

ZDrawMatrixMenu::~ZDrawMatrixMenu() = default;

// A bound control asks for the text of its value and does not depend on the item list. An unbound
// one shows the selected item's text, and returns false with the buffer untouched when nothing is
// selected.
bool ZDrawMatrixMenu::GetDisplayText(char* outBuffer, int32_t inLength) {
    if (!outBuffer || inLength < 0) return false;
    if (IsBound()) {
        // A value without a text writes nothing: the empty text.
        outBuffer[0] = 0;
        GetValueText(GetValue(), outBuffer, inLength);
        ZTrimCutCharacter(outBuffer);
        return true;
    }
    return GetSelectedItemText(outBuffer, inLength);
}

void ZDrawMatrixMenu::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    const ZRect rect = GetDrawRect();
    char text[kZMatrixMenuTextSize] = {};
    // The result can be ignored because the buffer starts zeroed: a failure draws an empty text.
    GetDisplayText(text, int32_t(kMatrixMenuMaxText));
    // The background goes first, as it would otherwise cover the text.
    DrawBack(inCanvas, inTime, rect);
    DrawText(inCanvas, inTime, rect, text);
}

void ZDrawMatrixMenu::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    const ZRect rect = GetDrawRect();
    char text[kZMatrixMenuTextSize] = {};
    GetDisplayText(text, int32_t(kMatrixMenuMaxText));
    // Same order as in DrawEnabled, with the disabled background and text; the text itself is
    // found in the same way.
    DrawDisabledBack(inCanvas, inTime, rect);
    DrawDisabledText(inCanvas, inTime, rect, text);
}

ZDrawMatrixMenu* ZDrawMatrixMenu::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                         const ZColor& inTextColor, const ZColor& inBackColor, int32_t inTextFlags,
                                         int32_t inFontIndex, int32_t inFontStyle, int32_t inItemsPerColumn,
                                         int32_t inPlacement) {
    ZDrawMatrixMenu* menu = new ZDrawMatrixMenu(inGuiEditor, inRect, inTag);
    menu->SetItemsPerColumn(inItemsPerColumn);
    menu->SetPlacement(inPlacement);
    menu->SetTextFont(inTextColor, inTextFlags, inFontIndex, inFontStyle);
    menu->SetBackColor(inBackColor);
    return menu;
}
