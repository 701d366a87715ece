/*
 * Shows a scrolling list of folders and entries and lets the user choose one of the entries. The
 * rows come from the manager's visible list, so opening or closing a folder has to rebuild that
 * list before rows are counted or looked up. A press records the part hit, moves repeat or drag
 * it, and the release carries out the button's action and resets the press. Mouse and keyboard
 * share the cursor and the first visible row, and both scroll through the same clamped helpers.
 * Choosing and cancelling end in the same value notification, after which a listener may have
 * deleted the control.
 */
#include "zdgm_filedialog.h"

#include <algorithm>

#include "chstrip_gui_timing.h"
#include "gui/zcanvas.h"
#include "klmd_manager.h"
#include "misc/zassert.h"
#include "misc/zlifeline.h"
#include "zdgm_dialsetup.h"

namespace {
constexpr const char* kFileDialogSource = "channel_strip/source/gui/zdgm_filedialog.cpp";
constexpr int32_t kNameFlags = kZAlignLeft | kZAlignMiddle;
}  // namespace

using chstrip::gui::InRect;

ZDGM_FileDialog::ZDGM_FileDialog(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZControl(inGuiEditor, inRect, inTag) {}

ZDGM_FileDialog::~ZDGM_FileDialog() = default;

ZDGM_FileDialog* ZDGM_FileDialog::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                         ZBitmap* inBackBitmap) {
    auto* dialog = new ZDGM_FileDialog(inGuiEditor, inRect, inTag);
    dialog->SetBackground(inBackBitmap);
    return dialog;
}

void ZDGM_FileDialog::SetBackground(ZBitmap* inBackBitmap) {
    if (!inBackBitmap) WMQ_ASSERT("inBackBitmap != 0L", kFileDialogSource, __LINE__);
    mBackground = inBackBitmap;
}

void ZDGM_FileDialog::SetFolderIcon(ZBitmap* inBitmap, const ZRect& inRect, int32_t inFrameCount, int32_t inIndent) {
    mIconBitmap = inBitmap;
    mIconRect = inRect;
    mIconFrameCount = inFrameCount;
    mIndent = inIndent;
}

// An index outside the parts is ignored. A rectangle given for the thumb lasts only until
// UpdateThumb, which derives it again from the track.
void ZDGM_FileDialog::SetPart(int32_t inIndex, ZBitmap* inBitmap, int32_t inFrameCount, const ZRect& inRect) {
    if (inIndex < 0 || inIndex >= kPartCount) return;
    mParts[inIndex] = {inBitmap, inFrameCount, inRect};
}

ZDGM_FileDialog::Part ZDGM_FileDialog::GetPart(int32_t inIndex) const {
    if (inIndex < 0 || inIndex >= kPartCount) return {};
    return mParts[inIndex];
}

void ZDGM_FileDialog::SetThumbStyle(int32_t inInsetX, int32_t inInsetY, uint8_t inRed, uint8_t inGreen,
                                    uint8_t inBlue) {
    mThumbInset = {inInsetX, inInsetY};
    mThumbColour = {inRed, inGreen, inBlue};
}

void ZDGM_FileDialog::SetManager(KLMD_Manager* inManager) {
    if (!inManager) WMQ_ASSERT("0 != inManager", kFileDialogSource, __LINE__);
    mManager = inManager;
}

// ---- the list ----

int32_t ZDGM_FileDialog::RowCount() {
    return mManager ? int32_t(mManager->GetVisibleList().size()) : 0;
}

KLMD_Data* ZDGM_FileDialog::EntryAt(int32_t inRow) {
    if (inRow < 0 || inRow >= RowCount()) return nullptr;
    return mManager->GetVisibleList()[size_t(inRow)]->GetData();
}

// Answers -1 both for null and for an entry that has no row at the moment, so callers must check
// before using the result as an index.
int32_t ZDGM_FileDialog::RowOf(KLMD_Data* inEntry) {
    if (!inEntry) return -1;
    const int32_t n = RowCount();
    for (int32_t row = 0; row < n; ++row)
        if (EntryAt(row) == inEntry) return row;
    return -1;
}

// Whole pixels, the remainder dropped: a list 209 pixels high with 10 rows gives 20. The answer 0
// for an unusable page size also spares the division, and DrawList and OnListClick stop on it.
int32_t ZDGM_FileDialog::RowHeight() const {
    if (mRowsPerPage < 1) return 0;
    const ZRect& list = mParts[kPartList].rect;
    return ZClampToInt(list.Height() / mRowsPerPage);
}

// The x where names of depth 0 begin. OnListClick uses the same x as the border between the icon
// column and the name.
int32_t ZDGM_FileDialog::TextStart() const {
    const ZRect& list = mParts[kPartList].rect;
    return ZClampToInt(int64_t(list.left) + mIconRect.Width() + mIndent);
}

// SyncWithManager takes over the manager's current entry without looking at its kind, so a folder
// is filtered out here before it can reach Choose.
KLMD_Data* ZDGM_FileDialog::GetDataCursor() {
    return mDataCursor && !mDataCursor->IsFolder() ? mDataCursor : nullptr;
}

// At most one of the two cursors is set afterwards, and null clears both. GetCursor prefers the
// folder, so a leftover folder cursor would hide the data cursor.
void ZDGM_FileDialog::SetCursor(KLMD_Data* inEntry) {
    mFolderCursor = nullptr;
    mDataCursor = nullptr;
    if (!inEntry) return;
    if (inEntry->IsFolder())
        mFolderCursor = inEntry;
    else
        mDataCursor = inEntry;
}

KLMD_Data* ZDGM_FileDialog::GetCursor() {
    return mFolderCursor ? mFolderCursor : mDataCursor;
}

// Looks only at direct children of folders that have a row themselves. A closed folder with a row
// still counts, which is what lets SyncWithManager open it.
KLMD_Data* ZDGM_FileDialog::FindFolderOf(KLMD_Data* inEntry) {
    if (!inEntry) return nullptr;
    const int32_t n = RowCount();
    for (int32_t row = 0; row < n; ++row) {
        KLMD_Data* folder = EntryAt(row);
        if (!folder->IsFolder()) continue;
        const KLMD_DataList& children = folder->Children();
        if (std::find(children.begin(), children.end(), inEntry) != children.end()) return folder;
    }
    return nullptr;
}

// True when the cursor stands on the entry the manager already has as current. Choosing it again
// would change nothing, so the OK button, the double click and the Enter key all test this first.
bool ZDGM_FileDialog::IsCurrentData() {
    if (!mManager) return false;
    KLMD_Data* current = mManager->GetCurrent();
    return current && !current->IsFolder() && current == mDataCursor;
}

void ZDGM_FileDialog::SyncWithManager() {
    if (!mManager) return;
    mDataCursor = mManager->GetCurrent();
    KLMD_Data* folder = FindFolderOf(mDataCursor);
    // The folder must be open and the list rebuilt before EnsureCursorVisible runs, because that
    // finds the cursor by its row and does nothing when there is none.
    if (folder && !folder->IsOpen()) {
        folder->SetOpen(true);
        mManager->RebuildVisibleList();
    }
    if (mDataCursor) mFolderCursor = nullptr;
    EnsureCursorVisible();
}

void ZDGM_FileDialog::Show() {
    // Only the change from hidden to visible starts afresh. A second call while the browser is
    // open keeps the user's cursor and scroll position.
    if (!IsVisible()) {
        mChosen = false;
        SyncWithManager();
    }
    ZControl::Show();
}

// ---- scrolling ----

bool ZDGM_FileDialog::ScrollToTop() {
    if (mFirstRow == 0) return false;
    mFirstRow = 0;
    return true;
}

// The result tells whether the list fills a page, not whether it moved. A shorter list leaves the
// first row alone, which is why ToggleFolder follows up with ScrollToTop.
bool ZDGM_FileDialog::ScrollToBottom() {
    const int32_t n = RowCount();
    if (n < mRowsPerPage) return false;
    mFirstRow = n - mRowsPerPage;
    return true;
}

// Returns true only when the first row changed. With 30 rows, 10 per page and the first row at 18,
// a step of 5 stops at 20. The early return for a short list also keeps the upper bound of the
// clamp from falling below its lower bound.
bool ZDGM_FileDialog::ScrollBy(int32_t inRows) {
    const int32_t n = RowCount();
    if (n < mRowsPerPage) return false;
    const int32_t row = ZClampToInt(std::clamp<int64_t>(int64_t(mFirstRow) + inRows, 0, n - mRowsPerPage));
    if (row == mFirstRow) return false;
    mFirstRow = row;
    return true;
}

// Leaves the list alone when the cursor is already on the page, and otherwise puts it near the
// middle. With 50 rows and 10 per page, row 30 gives the first row 25, while row 47 would give 42
// and is pulled back to 40 so that the last page stays full.
void ZDGM_FileDialog::EnsureCursorVisible() {
    const int32_t row = RowOf(GetCursor());
    if (row < 0 || (row >= mFirstRow && int64_t(row) <= int64_t(mFirstRow) + mRowsPerPage - 1)) return;
    const int32_t n = RowCount();
    int32_t first = row - mRowsPerPage / 2;
    if (first < 0)
        first = 0;
    else if (int64_t(first) + mRowsPerPage >= n)
        first = n - mRowsPerPage;
    // A list shorter than a page starts at its top.
    mFirstRow = std::max(first, 0);
}

// Closing a folder can leave the page hanging past the end. With 10 rows per page and the first
// row at 15, a list that shrinks to 22 rows moves the first row to 12. OnListClick passes false
// for the redraw because it marks the control dirty itself.
void ZDGM_FileDialog::ToggleFolder(KLMD_Data* inEntry, bool inRedraw) {
    if (!inEntry || !inEntry->IsFolder()) return;
    inEntry->SetOpen(!inEntry->IsOpen());
    if (mManager) mManager->RebuildVisibleList();
    const int32_t n = RowCount();
    if (int64_t(mFirstRow) + mRowsPerPage >= n) ScrollToBottom();
    if (n < mRowsPerPage) ScrollToTop();
    SetDirty(inRedraw);
}

// The thumb's rectangle is derived from the row count, page size and first row, so it must be
// refreshed before it is hit-tested or drawn. For a track of 200 pixels, 40 rows and 10 per page,
// the thumb is 50 high and has 150 to move in; first row 15 of at most 30 puts it 75 below the
// track's top. When all rows fit, it covers the whole track.
void ZDGM_FileDialog::UpdateThumb() {
    const ZRect track = mParts[kPartTrack].rect;
    ZRect& thumb = mParts[kPartThumb].rect;
    thumb = track;
    const int32_t n = RowCount();
    const int32_t p = mRowsPerPage;
    if (n <= p) return;
    const int32_t height = ZClampToInt(track.Height());
    // At least 7 pixels, so a very long list still leaves a thumb to grab.
    const int32_t size = std::max(ZTruncToInt(float(height) / float(n) * float(p)), 7);
    const int32_t room = ZClampToInt(int64_t(height) - size);
    // The early return above keeps the divisor positive. The upper bound is held at 0 for a track
    // shorter than the smallest thumb, since clamp needs its bounds in order.
    const int32_t offset =
        std::clamp(ZTruncToInt(float(mFirstRow) * float(room) / float(int64_t(n) - p)), 0, std::max(room, 0));
    thumb.top = ZClampToInt(int64_t(track.top) + offset);
    thumb.bottom = ZClampToInt(int64_t(thumb.top) + size);
}

// ---- drawing ----

void ZDGM_FileDialog::DrawEnabled(ZCanvas* inCanvas, uint32_t) {
    if (mBackground)
        inCanvas->DrawBitmap(mBackground, GetDrawRect(), {0, 0});
    else
        WMQ_ASSERT("0 != mBackBitmap", kFileDialogSource, __LINE__);
    DrawList(inCanvas);
    DrawParts(inCanvas);
}

void ZDGM_FileDialog::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawEnabled(inCanvas, inTime);
}

void ZDGM_FileDialog::DrawList(ZCanvas* inCanvas) {
    const int32_t hr = RowHeight();
    if (hr < 1) return;
    const ZRect list = mParts[kPartList].rect;
    ZRect row{list.left, list.top, list.right, ZClampToInt(int64_t(list.top) + hr)};
    const int32_t x0 = TextStart();
    const int32_t iconHeight = ZClampToInt(mIconRect.Height());
    const int32_t n = RowCount();
    KLMD_Data* cursor = GetCursor();
    inCanvas->SetColor(mTextColour, 255);
    for (int32_t i = 0; i < mRowsPerPage && int64_t(mFirstRow) + i < n; ++i) {
        const int32_t index = mFirstRow + i;
        if (index < 0) continue;
        const KLMD_Select* line = mManager->GetVisibleList()[size_t(index)];
        KLMD_Data* entry = line->GetData();
        const bool folder = entry->IsFolder();
        if (folder)
            inCanvas->SetFont("Arial", mFontSize + 1, kZStyleBold);
        else
            inCanvas->SetFont("Arial", mFontSize, 0);
        // The text colour is set once before the loop, so it has to be restored after the
        // selection bar or the names from here on would take the bar's colour.
        if (entry == cursor) {
            inCanvas->SetColor(mSelectionColour, 255);
            inCanvas->FillRect({list.left, row.top, list.right, row.bottom});
            inCanvas->SetColor(mTextColour, 255);
        }
        if (folder && mIconBitmap) {
            // The icon's rectangle is an offset within the row. It is centred vertically and stays
            // in the left column whatever the folder's depth; the bitmap holds the closed picture
            // above the open one.
            const int64_t dx = int64_t(list.left) + mIndent / 2;
            const int64_t dy = int64_t(row.top) + (hr - iconHeight) / 2;
            const ZRect icon{ZClampToInt(mIconRect.left + dx), ZClampToInt(mIconRect.top + dy),
                             ZClampToInt(mIconRect.right + dx), ZClampToInt(mIconRect.bottom + dy)};
            inCanvas->DrawBitmap(mIconBitmap, icon, {0, entry->IsOpen() ? iconHeight : 0});
        }
        // Each level moves the name by half the indent, less one, plus the font size. An indent of
        // 8 and a font size of 12 give 15 pixels per level, so depth 2 starts 30 pixels right of
        // TextStart.
        const int64_t nameLeft = x0 + int64_t(line->GetDepth()) * (mIndent / 2 - 1 + int64_t(mFontSize));
        inCanvas->DrawText(entry->GetName(), {ZClampToInt(nameLeft), row.top, list.right, row.bottom}, kNameFlags);
        // Rows are drawn one pixel apart, so the step is the row height plus 1.
        row.top = ZClampToInt(int64_t(row.top) + hr + 1);
        row.bottom = ZClampToInt(int64_t(row.bottom) + hr + 1);
    }
}

// A bitmap part shows its second frame while pressed. OK differs: its last frame is the pressed
// one, its second means there is something to choose, and its first that there is not. With 3
// frames of 20 pixels the source offsets are 40, 20 and 0. The thumb is painted here only when the
// track has no bitmap.
void ZDGM_FileDialog::DrawParts(ZCanvas* inCanvas) {
    for (int32_t index = 0; index < kPartCount; ++index) {
        const Part& part = mParts[index];
        const int32_t height = ZClampToInt(part.rect.Height());
        if (part.bitmap) {
            int32_t y = 0;
            if (index == kPartOk) {
                if (mPressedPart == kPartOk)
                    y = ZClampToInt(int64_t(part.frameCount - 1) * height);
                else if (!IsCurrentData() && mDataCursor)
                    y = height;
            } else if (mPressedPart == index) {
                y = height;
            }
            inCanvas->DrawBitmap(part.bitmap, part.rect, {0, y});
        } else if (index == kPartTrack) {
            UpdateThumb();
            const ZRect thumb = mParts[kPartThumb].rect;
            inCanvas->SetColor(mThumbColour, 255);
            inCanvas->FillRect({ZClampToInt(int64_t(thumb.left) + mThumbInset.x),
                                ZClampToInt(int64_t(thumb.top) + mThumbInset.y),
                                ZClampToInt(int64_t(thumb.right) - mThumbInset.x),
                                ZClampToInt(int64_t(thumb.bottom) - mThumbInset.y)});
        }
    }
}

// ---- the mouse ----

int32_t ZDGM_FileDialog::PartAt(const ZPoint& inPoint) const {
    for (int32_t index = 0; index < kPartCount; ++index)
        if (InRect(mParts[index].rect, inPoint)) return index;
    return kNoPart;
}

bool ZDGM_FileDialog::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                  uint32_t inTime) {
    mPressPoint = inPoint;
    mLastPoint = inPoint;
    mFirstRowAtPress = mFirstRow;
    mNextRepeatTime = inTime + uint32_t(chstrip::gui::Scaled(chstrip::gui::kBrowserRepeatDelayMs));
    // -1 means that no repeat has run during this press. OnMouseUp relies on it to do the single
    // step of a short click, and to leave it out after a hold that has already scrolled.
    mRepeatCount = -1;
    // The thumb follows the list even when no frame was drawn since it last changed.
    UpdateThumb();
    if (inButtons & kZButtonLeft) {
        mPressedPart = PartAt(inPoint);
        switch (mPressedPart) {
            case kPartList:
                return OnListClick(inEvent, inPoint, inButtons, inModifiers, inTime);
            case kPartThumb:
                // With all rows on one page there is nothing to drag, so the press is dropped.
                if (mRowsPerPage >= RowCount()) mPressedPart = kNoPart;
                break;
            case kPartTrack: {
                const ZRect thumb = mParts[kPartThumb].rect;
                // The direction is fixed at the press, above or below the thumb, so a held track
                // cannot turn round once the thumb has passed the mouse.
                mPageStep = inPoint.y < thumb.top ? -mRowsPerPage : inPoint.y >= thumb.bottom ? mRowsPerPage : 0;
                break;
            }
            case kNoPart:
                break;
            default:
                // OK does not react when there is no data cursor or it is already the current
                // entry, matching the frame DrawParts shows.
                if (mPressedPart == kPartOk && (!mDataCursor || IsCurrentData())) mPressedPart = kNoPart;
                SetDirty(true);
                break;
        }
    }
    return OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_FileDialog::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                   uint32_t inTime) {
    if (mPressedPart == kNoPart) return true;
    if (inPoint == mLastPoint) {
        // A held button: the event time decides when it repeats.
        const int32_t delay = chstrip::gui::Scaled(mRepeatCount < 1 ? chstrip::gui::kBrowserRepeatDelayMs
                                                                    : chstrip::gui::kBrowserRepeatIntervalMs);
        // The signed difference stays right when the unsigned time wraps round, and is negative
        // while the mark still lies ahead.
        const bool due = int32_t(inTime - mNextRepeatTime) >= delay;
        // ScrollBy runs only when a repeat is due. At the end of the list it returns false, so
        // neither the time nor the count moves on.
        if ((mPressedPart == kPartUp || mPressedPart == kPartDown) && due &&
            ScrollBy(mPressedPart == kPartUp ? -1 : 1)) {
            SetDirty(true);
            mNextRepeatTime = inTime;
            if (mRepeatCount < 1) ++mRepeatCount;
        } else if (mPressedPart == kPartTrack && due) {
            mNextRepeatTime = inTime;
            if (mRepeatCount < 1) ++mRepeatCount;
            return DragScroll(inEvent, inPoint);
        }
        return true;
    }
    if (mPressedPart == kPartThumb) return DragScroll(inEvent, inPoint);
    if (mPressedPart != kPartTrack) {
        // Leaving the pressed part cancels it: the part is cleared first, so OnMouseUp finds no
        // action and only resets the press.
        if (!InRect(mParts[mPressedPart].rect, inPoint)) {
            mPressedPart = kNoPart;
            return OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
        }
        mLastPoint = inPoint;
    }
    return true;
}

bool ZDGM_FileDialog::DragScroll(ZEvent*, const ZPoint& inPoint) {
    const int32_t n = RowCount();
    const int32_t p = mRowsPerPage;
    // A held track pages until the thumb reaches the mouse, drawn since the last page or not.
    if (mPressedPart == kPartTrack) UpdateThumb();
    const ZRect thumb = mParts[kPartThumb].rect;
    if (mPressedPart == kPartTrack) {
        if (mPageStep < 0 && inPoint.y < thumb.top) {
            // Paging past either end stops at that end and drops the press. With 30 rows, 10 per
            // page and the first row at 15, a page down reaches 25, is pulled back to 20 and ends
            // the paging.
            mFirstRow = ZClampToInt(int64_t(mFirstRow) + mPageStep);
            if (mFirstRow < 0) {
                mFirstRow = 0;
                mPressedPart = kNoPart;
            }
        } else if (mPageStep > 0 && inPoint.y >= thumb.bottom) {
            mFirstRow = ZClampToInt(int64_t(mFirstRow) + mPageStep);
            if (int64_t(mFirstRow) + p > n) {
                mFirstRow = std::max(n - p, 0);
                mPressedPart = kNoPart;
            }
        }
    } else if (mPressedPart == kPartThumb && inPoint.y != mPressPoint.y) {
        const int64_t room = mParts[kPartTrack].rect.Height() - thumb.Height();
        // A thumb that fills its track has no room to move in.
        if (room > 0 && n > p) {
            // Measured from the press and not from the last move, so rounding does not add up over
            // a long drag. With 150 pixels of room and 30 rows to scroll, moving 30 pixels down
            // adds 6 rows to the first row at the press.
            const int32_t moved = ZTruncToInt(float(int64_t(inPoint.y) - mPressPoint.y) * float(n - p) / float(room));
            mFirstRow = ZClampToInt(std::clamp<int64_t>(int64_t(moved) + mFirstRowAtPress, 0, n - p));
        }
        mLastPoint = inPoint;
    }
    SetDirty(true);
    return true;
}

void ZDGM_FileDialog::ResetPress() {
    mPressPoint = {};
    mLastPoint = {};
    mFirstRowAtPress = 0;
    mPressedPart = kNoPart;
    SetDirty(true);
}

// Buttons act on release, not on press. Choose and Cancel notify listeners, so no member may be
// touched after the switch until the guard has been asked.
bool ZDGM_FileDialog::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    ZLifelineGuard alive(GetLifeline());
    switch (mPressedPart) {
        case kPartOk:
            Choose(GetDataCursor());
            break;
        case kPartCancel:
            Cancel();
            break;
        case kPartTop:
            ScrollToTop();
            break;
        case kPartBottom:
            ScrollToBottom();
            break;
        case kPartUp:
        case kPartDown:
            if (mRepeatCount < 0) ScrollBy(mPressedPart == kPartUp ? -1 : 1);
            break;
        case kPartTrack:
            if (mRepeatCount < 0) DragScroll(inEvent, inPoint);
            break;
        default:
            break;
    }
    // A listener may have deleted the browser as it closed.
    if (alive.IsAlive()) ResetPress();
    return false;
}

bool ZDGM_FileDialog::OnListClick(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                  uint32_t inTime) {
    // Without a row of at least one pixel there is nothing to hit.
    if (RowHeight() < 1) {
        mPressedPart = kNoPart;
        return false;
    }
    const ZRect list = mParts[kPartList].rect;
    // Rounded, where RowHeight truncates: a list of 209 pixels with 10 rows gives 21 here, which
    // is also the step DrawList uses for it, 20 plus the gap of 1.
    const int32_t hr = std::max(ZTruncToInt(float(list.Height()) / float(mRowsPerPage) + 0.5f), 1);
    const int32_t row = ZClampToInt((int64_t(inPoint.y) - list.top) / hr + mFirstRow);
    const int64_t rowTop = int64_t(list.top) + (int64_t(row) - mFirstRow) * hr;
    const bool inRow = inPoint.y >= rowTop && inPoint.y < rowTop + hr;
    const int32_t x0 = TextStart();
    if (row >= 0 && row < RowCount()) {
        KLMD_Data* entry = EntryAt(row);
        // Must be tested before the left button, which is set for a double click too, as
        // OnMouseDown comes here only with it.
        if (inButtons & kZButtonDoubleClick) {
            SetCursor(entry);
            if (entry && entry->IsFolder()) {
                // A double click toggles a folder on its name and a single click on its icon
                // column. The two ranges do not overlap, so the second click of a double click on
                // the icon does not toggle the folder back.
                if (inRow && x0 < inPoint.x && inPoint.x < list.right) ToggleFolder(entry, false);
            } else {
                // A double click on an entry goes the way of a released OK button. For the current
                // entry the part is cleared, so OnMouseUp only resets the press.
                mPressedPart = IsCurrentData() ? kNoPart : kPartOk;
                ZLifelineGuard alive(GetLifeline());
                OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
                // The choice may have deleted the control, so SetDirty below must not be reached.
                if (!alive.IsAlive()) return true;
            }
        } else if (inButtons & kZButtonLeft) {
            SetCursor(entry);
            if (entry && entry->IsFolder() && inRow && list.left <= inPoint.x && inPoint.x < x0)
                ToggleFolder(entry, false);
        }
    }
    SetDirty(true);
    return true;
}

bool ZDGM_FileDialog::OnMouseWheel(ZEvent*, const ZPoint& inPoint, int32_t inDelta, uint32_t) {
    // The thumb lies on the track.
    if (!InRect(mParts[kPartList].rect, inPoint) && !InRect(mParts[kPartTrack].rect, inPoint)) return false;
    // A positive delta scrolls towards the top. At either end the result is false, as nothing
    // moved.
    const bool moved = ScrollBy(ZClampToInt(-int64_t(inDelta)));
    if (moved) SetDirty(true);
    return moved;
}

// ---- keys and the ways out ----

bool ZDGM_FileDialog::OnKeyDown(ZEvent*, char, int32_t, int32_t inKeyCode, uint32_t) {
    // Escape comes before the cursor check so that it works with no cursor or with one that has no
    // row; the other keys need a row to start from.
    if (inKeyCode == kZKeyEscape) {
        Cancel();
        return true;
    }
    KLMD_Data* cursor = GetCursor();
    const int32_t row = RowOf(cursor);
    if (row < 0) return false;
    switch (inKeyCode) {
        case kZKeyUp:
        case kZKeyDown:
        case kZKeyPageUp:
        case kZKeyPageDown: {
            const int32_t step = inKeyCode == kZKeyUp     ? -1
                                 : inKeyCode == kZKeyDown ? 1
                                 : inKeyCode == kZKeyPageUp ? -mRowsPerPage
                                                            : mRowsPerPage;
            const int32_t target = ZClampToInt(int64_t(row) + step);
            if (KLMD_Data* entry = EntryAt(target)) {
                SetCursor(entry);
                // Scrolls just far enough to show the target. With 10 rows per page and the first
                // row at 10, going to row 20 scrolls by 1.
                if (target < mFirstRow)
                    ScrollBy(target - mFirstRow);
                else if (int64_t(target) >= int64_t(mFirstRow) + mRowsPerPage)
                    ScrollBy(ZClampToInt(int64_t(target) - mFirstRow - mRowsPerPage + 1));
            } else {
                // A page step past an end lands on the first or last row. The plain arrows keep
                // the cursor where it is, and the list only scrolls back to it.
                if (inKeyCode == kZKeyPageUp) SetCursor(EntryAt(0));
                if (inKeyCode == kZKeyPageDown) SetCursor(EntryAt(RowCount() - 1));
                EnsureCursorVisible();
            }
            SetDirty(true);
            return true;
        }
        case kZKeyLeft:
        case kZKeyRight:
            // Left acts only on an open folder and Right only on a closed one; in other cases the
            // key is reported as not handled.
            if (cursor->IsFolder() && cursor->IsOpen() == (inKeyCode == kZKeyLeft)) {
                ToggleFolder(cursor, true);
                return true;
            }
            return false;
        case kZKeyEnter:
        case kZKeyReturn:
            if (cursor->IsFolder()) return false;
            // On the current entry the key is consumed without a notification, so the browser
            // stays as it is.
            if (!IsCurrentData()) Choose(cursor);
            return true;
        default:
            return false;
    }
}

// The manager's current entry and the chosen flag must be set before Cancel, because its
// notification is the same for a choice and for giving up. Nothing may follow that call, since a
// listener may delete the control in it.
void ZDGM_FileDialog::Choose(KLMD_Data* inEntry) {
    if (!inEntry || inEntry->IsFolder() || !mManager) return;
    mManager->SetCurrent(inEntry);
    mChosen = true;
    Cancel();
}

// Leaves the chosen flag alone: Show cleared it when the browser opened, and Choose sets it just
// before coming here.
void ZDGM_FileDialog::Cancel() {
    NotifyValue(GetTag(), 0.0f);
}
