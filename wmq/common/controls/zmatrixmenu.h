// Matrix menus: a control that shows one choice of a list of text items and offers the
// others in a native pop-up menu whose items can stand in several columns.
//
// The control keeps no items of its own: its ZMatrixMenuImp, made by the editor's host,
// holds the items, the selection, the column count and the placement, and opens the pop-up.
// The pop-up runs to its end inside OnModalMouseDown and closes through the control's
// EndModal, so the control never stays the editor's modal pane. A choice is notified as the
// wanted value (even the same choice again); the selection follows when the editor hands
// the value back. A matrix menu whose imp could not be made draws nothing and never opens.
//
// Values map onto N = int(1 / step + 0.5) items: index = clamp(int(N x value), 0, N - 1),
// value = index / (N - 1); no mapping (0 both ways) for a step of 0 or less or N below 2.
// Texts are UTF-8, at most 255 bytes per item, cut on character boundaries. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/zcontrol.h"
#include "gui/zdrawinfo.h"

class ZMatrixMenu;

inline constexpr int32_t kZMatrixMenuTextSize = 256;  // 255 bytes and a terminating zero

struct ZMatrixMenuItem {
    char text[kZMatrixMenuTextSize] = {};
    uint8_t checked = 0;
    uint8_t enabled = 1;
};

// Where the pop-up opens, by the control's hit rect: 1 left top, 2 left bottom, 3 right top,
// 4 right bottom, 5 centre top, 6 centre bottom (5 and 6 centred on the point); any other
// code opens at the mouse.
inline constexpr int32_t kZPlacementRightBottom = 4;

class ZMatrixMenuImp {
public:
    virtual ~ZMatrixMenuImp() = default;
    virtual void SetMatrixMenu(ZMatrixMenu* inOwner) { mMatrixMenu = inOwner; }
    // Before index; appends for an index outside the list. Always true.
    virtual bool InsertItem(int32_t inIndex, const char* inText);
    virtual bool AddItem(const char* inText);
    virtual bool RemoveItem(int32_t inIndex);
    // Leaves the selection as it is.
    virtual bool RemoveAllItems();
    virtual void Reserve(int32_t inCount);
    virtual int32_t GetItemCount() { return int32_t(mItems.size()); }
    // -1 for an index outside the list.
    virtual void SetSelectedIndex(int32_t inIndex);
    virtual int32_t GetSelectedIndex() { return mSelectedIndex; }
    // 0: one column.
    virtual void SetItemsPerColumn(int32_t inCount) { mItemsPerColumn = inCount; }
    virtual int32_t GetItemsPerColumn() { return mItemsPerColumn; }
    virtual void SetPlacement(int32_t inCode) { mPlacement = inCode; }
    virtual int32_t GetPlacement() { return mPlacement; }
    virtual bool SetSelectedItemText(const char* inText);
    virtual bool GetSelectedItemText(char* outBuffer, int32_t inLength);
    virtual bool SetItemText(int32_t inIndex, const char* inText);
    // At most inLength bytes and a zero at outBuffer[inLength]; false (buffer untouched)
    // for an index outside the list.
    virtual bool GetItemText(int32_t inIndex, char* outBuffer, int32_t inLength);
    virtual void SetItemChecked(int32_t inIndex, bool inChecked);
    virtual void SetAllItemsChecked(bool inChecked);
    // Checks that item and unchecks every other.
    virtual void CheckOnlyItem(int32_t inIndex);
    virtual bool IsItemChecked(int32_t inIndex);
    virtual void SetItemEnabled(int32_t inIndex, bool inEnabled);
    virtual void SetAllItemsEnabled(bool inEnabled);
    virtual bool IsItemEnabled(int32_t inIndex);
    // Runs the pop-up to its end and closes it through the owner's EndModal; false.
    virtual bool Popup(ZEvent* inEvent, const ZPoint& inMousePoint) = 0;
    virtual bool ClosePopup(bool inCommit) = 0;
    // In editor coordinates: the owner's origin plus the point the placement code picks
    // (the mouse point, local to the owner's view, for the other codes).
    virtual ZPoint GetPopupPosition(const ZPoint& inMousePoint);

    ZMatrixMenu* GetMatrixMenu() { return mMatrixMenu; }
    const std::vector<ZMatrixMenuItem>& GetItems() const { return mItems; }

protected:
    bool IsValidIndex(int32_t inIndex) const { return inIndex >= 0 && inIndex < int32_t(mItems.size()); }

    ZMatrixMenu* mMatrixMenu = nullptr;
    int32_t mSelectedIndex = -1;
    int32_t mItemsPerColumn = 0;
    int32_t mPlacement = kZPlacementRightBottom;
    std::vector<ZMatrixMenuItem> mItems;
};

class ZMatrixMenu : public ZControl {
public:
    ZMatrixMenu(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZMatrixMenu() override;

    void Draw(ZCanvas* inCanvas, uint32_t inTime) override;
    bool OnModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                          uint32_t inTime) override;
    // With commit: notifies the value of the chosen item.
    bool OnModalEnd(bool inCommit) override;
    // A bound control takes its items from the parameter's item names first.
    void UpdateFromStorage(int32_t inTag) override;
    // Selects and checks the item of the value.
    void SetValue(float inValue) override;
    // With nothing selected the first step only lands on the value's own item.
    float OffsetValue(float inValue, int32_t inSteps, float inScale) override;

    // Forwarders to the imp.
    virtual bool InsertItem(int32_t inIndex, const char* inText);
    virtual bool AddItem(const char* inText);
    virtual bool RemoveItem(int32_t inIndex);
    virtual bool RemoveAllItems();
    virtual int32_t GetItemCount();
    // Marks the control dirty when the selection changes.
    virtual void SetSelectedIndex(int32_t inIndex);
    virtual int32_t GetSelectedIndex();
    virtual void SetItemsPerColumn(int32_t inCount);
    virtual int32_t GetItemsPerColumn();
    virtual void SetPlacement(int32_t inCode);
    virtual int32_t GetPlacement();
    virtual bool SetSelectedItemText(const char* inText);
    virtual bool GetSelectedItemText(char* outBuffer, int32_t inLength);
    virtual bool SetItemText(int32_t inIndex, const char* inText);
    virtual bool GetItemText(int32_t inIndex, char* outBuffer, int32_t inLength);
    virtual void SetItemChecked(int32_t inIndex, bool inChecked);
    virtual void SetAllItemsChecked(bool inChecked);
    virtual void CheckOnlyItem(int32_t inIndex);
    virtual bool IsItemChecked(int32_t inIndex);
    virtual void SetItemEnabled(int32_t inIndex, bool inEnabled);
    virtual void SetAllItemsEnabled(bool inEnabled);
    virtual bool IsItemEnabled(int32_t inIndex);

    // The value mapping (see the top of the file).
    int32_t ValueToIndex(float inValue);
    float IndexToValue(int32_t inIndex);

    ZMatrixMenuImp* GetMatrixMenuImp() { return mMatrixMenuImp; }

    static ZMatrixMenu* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, int32_t inItemsPerColumn,
                               int32_t inPlacement);

private:
    // Reports a missing imp.
    bool HasImp(int32_t inLine);

    ZMatrixMenuImp* mMatrixMenuImp = nullptr;
};

// The background, then the film-strip frame of the selected item (frame 0 with nothing
// selected).
class ZAnimMatrixMenu : public ZMatrixMenu, public ZDrawBack, public ZDrawAnim {
public:
    using ZMatrixMenu::ZMatrixMenu;
    ~ZAnimMatrixMenu() override;

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;

    static ZAnimMatrixMenu* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                   int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset,
                                   int32_t inItemsPerColumn, int32_t inPlacement);
};

// The background, then the display text.
class ZDrawMatrixMenu : public ZMatrixMenu, public ZDrawBack, public ZDrawText {
public:
    using ZMatrixMenu::ZMatrixMenu;
    ~ZDrawMatrixMenu() override;

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
    // A bound control shows its value's text, any other the selected item's text.
    virtual bool GetDisplayText(char* outBuffer, int32_t inLength);

    static ZDrawMatrixMenu* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                   const ZColor& inTextColor, const ZColor& inBackColor, int32_t inTextFlags,
                                   int32_t inFontIndex, int32_t inFontStyle, int32_t inItemsPerColumn,
                                   int32_t inPlacement);
};
