// The channel strip's browser of morph-data files: a control drawn inside the editor that
// lists the library of a KLMD_Manager as a tree of folders and data sets, with a cursor, a
// scroll bar and auto-repeating scroll buttons. Choosing (OK, a double click, enter or
// return) makes the entry the manager's current one and notifies (tag, 0.0); Cancel and
// escape notify the same, and IsChosen tells the two apart. Hiding the browser and loading
// the data set are the listener's work.
//
// Parts, indexed 0 to 8: OK, Cancel, the list area, top, bottom, up and down buttons, the
// thumb (its rect computed from the track) and the track. Part rects are in the same
// coordinates as the browser's rect; part bitmaps hold their frames stacked vertically, one
// part height apart.
//
// A list area needs at least one pixel per row: with no rows per page, or a list area lower
// than its rows, no row is drawn or hit. Time is the event time. UI thread only.
#pragma once

#include <cstdint>

#include "controls/zcontrol.h"

class KLMD_Data;
class KLMD_Manager;
class ZBitmap;

class ZDGM_FileDialog : public ZControl {
public:
    enum : int32_t {
        kPartOk = 0,
        kPartCancel = 1,
        kPartList = 2,
        kPartTop = 3,
        kPartBottom = 4,
        kPartUp = 5,
        kPartDown = 6,
        kPartThumb = 7,
        kPartTrack = 8,
        kPartCount = 9,
        kNoPart = -1,
    };

    struct Part {
        ZBitmap* bitmap = nullptr;  // none: not drawn
        int32_t frameCount = 0;
        ZRect rect;
    };

    ZDGM_FileDialog(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZDGM_FileDialog() override;

    static ZDGM_FileDialog* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                   ZBitmap* inBackBitmap);

    // A hidden browser resets the choice and puts the cursor on the current data set.
    void Show() override;
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    // Over the list or the track only; a positive delta scrolls toward the top.
    bool OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) override;
    bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                   uint32_t inTime) override;

    virtual void SetBackground(ZBitmap* inBackBitmap);
    virtual int32_t GetFontSize() { return mFontSize; }
    // Data sets use the size, folders one more and bold.
    virtual void SetFontSize(int32_t inSize) { mFontSize = inSize; }
    virtual void SetTextColour(uint8_t inRed, uint8_t inGreen, uint8_t inBlue) {
        mTextColour = {inRed, inGreen, inBlue};
    }
    virtual void SetSelectionColour(uint8_t inRed, uint8_t inGreen, uint8_t inBlue) {
        mSelectionColour = {inRed, inGreen, inBlue};
    }
    // The icon rect is relative; its size is the icon's. The indent is reserved left of the names.
    virtual void SetFolderIcon(ZBitmap* inBitmap, const ZRect& inRect, int32_t inFrameCount, int32_t inIndent);
    // A count below 0 is taken as none.
    virtual void SetRowsPerPage(int32_t inRows) { mRowsPerPage = inRows < 0 ? 0 : inRows; }
    // Ignored for an index outside 0 to 8.
    virtual void SetPart(int32_t inIndex, ZBitmap* inBitmap, int32_t inFrameCount, const ZRect& inRect);
    virtual void SetThumbStyle(int32_t inInsetX, int32_t inInsetY, uint8_t inRed, uint8_t inGreen, uint8_t inBlue);
    virtual void SetManager(KLMD_Manager* inManager);
    // The data cursor when it is a data set, else none.
    virtual KLMD_Data* GetDataCursor();
    virtual bool IsChosen() { return mChosen; }
    // Cursor on the manager's current data set, its folder opened, the list scrolled to it.
    virtual void SyncWithManager();
    virtual void DrawList(ZCanvas* inCanvas);
    virtual void DrawParts(ZCanvas* inCanvas);
    // The thumb's rect from the track, the row count and the first row.
    virtual void UpdateThumb();
    virtual bool ScrollToTop();
    virtual bool ScrollToBottom();
    // False when the list fits one page or nothing moved.
    virtual bool ScrollBy(int32_t inRows);
    virtual void EnsureCursorVisible();
    // -1 when the entry is not listed.
    virtual int32_t RowOf(KLMD_Data* inEntry);
    // None for a row outside the list.
    virtual KLMD_Data* EntryAt(int32_t inRow);
    virtual bool OnListClick(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                             uint32_t inTime);
    virtual bool DragScroll(ZEvent* inEvent, const ZPoint& inPoint);
    // A folder becomes the folder cursor, a data set the data cursor; none clears both.
    virtual void SetCursor(KLMD_Data* inEntry);
    virtual KLMD_Data* GetCursor();
    // The first listed folder whose children hold the entry.
    virtual KLMD_Data* FindFolderOf(KLMD_Data* inEntry);
    virtual void ToggleFolder(KLMD_Data* inEntry, bool inRedraw);
    // Makes a data set current and closes the browser as chosen; nothing for a folder.
    virtual void Choose(KLMD_Data* inEntry);
    // Notifies (tag, 0.0).
    virtual void Cancel();
    // The cursor is on the manager's current data set.
    virtual bool IsCurrentData();

    int32_t GetRowsPerPage() const { return mRowsPerPage; }
    int32_t GetFirstRow() const { return mFirstRow; }
    void SetFirstRow(int32_t inRow) { mFirstRow = inRow; }
    int32_t GetPressedPart() const { return mPressedPart; }
    Part GetPart(int32_t inIndex) const;
    int32_t RowCount();

private:
    // The integer row height of the list area; 0 when no row fits.
    int32_t RowHeight() const;
    // The left edge of the names (after the icon column).
    int32_t TextStart() const;
    int32_t PartAt(const ZPoint& inPoint) const;
    void ResetPress();

    ZBitmap* mBackground = nullptr;
    int32_t mFontSize = 8;
    int32_t mRowsPerPage = 0;
    int32_t mFirstRow = 0;
    int32_t mFirstRowAtPress = 0;
    Part mParts[kPartCount];
    ZBitmap* mIconBitmap = nullptr;
    int32_t mIconFrameCount = 0;
    ZRect mIconRect;
    ZColor mTextColour{255, 255, 255};
    ZColor mSelectionColour{0, 255, 255};
    int32_t mIndent = 0;
    ZPoint mThumbInset;
    ZColor mThumbColour{28, 42, 57};
    ZPoint mPressPoint;
    ZPoint mLastPoint;
    int32_t mPressedPart = kNoPart;
    int32_t mPageStep = 0;
    int32_t mRepeatCount = 0;
    uint32_t mNextRepeatTime = 0;
    KLMD_Manager* mManager = nullptr;
    KLMD_Data* mFolderCursor = nullptr;
    KLMD_Data* mDataCursor = nullptr;
    bool mChosen = false;
};
