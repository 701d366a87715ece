// The compressor's knee switch: a multi-position switch with a clickable rectangle per
// position and a lit look. The bitmaps hold frames stacked vertically, one frame height
// apart: positions 0 to n - 1 in the normal look, n to 2n - 1 lit, 2n to 3n - 1 disabled
// (n = the position count). One press selects at most one position; dragging does nothing.
//
// Only the rectangles the switch holds are hit, whatever the position count says. UI thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/zcontrol.h"

class ZBitmap;

class ZDGM_KneeSwitch : public ZControl {
public:
    using ZControl::ZControl;
    ~ZDGM_KneeSwitch() override;

    static ZDGM_KneeSwitch* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                   ZBitmap* inEnabledBitmap, ZBitmap* inDisabledBitmap, int32_t inPositionCount,
                                   int32_t inFrameHeight, const ZRect* inPositionRects);

    // Nothing without the bitmap of the state.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    // Moves by the delta within the plain range; always true.
    bool OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) override;
    // Page down -10, page up +10, up +1, down -1 positions within the plain range.
    bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                   uint32_t inTime) override;

    virtual void SetBitmaps(ZBitmap* inEnabledBitmap, ZBitmap* inDisabledBitmap, int32_t inPositionCount,
                            int32_t inFrameHeight);
    // Copies the rectangles (in the switch's coordinates); a count below 1 or no array holds none.
    virtual void SetPositionRects(const ZRect* inRects, int32_t inCount);
    virtual void SetLit(bool inLit, bool inRedraw);
    // The first held rectangle containing the point; the current position when none does.
    virtual int32_t PositionAt(const ZPoint& inPoint);

    bool IsLit() const { return mLit; }
    int32_t GetPositionCount() const { return mPositionCount; }

private:
    // Notifies a move to the target within the plain range; false when the switch is gone.
    bool MoveTo(int64_t inTarget);
    void DrawFrame(ZCanvas* inCanvas, ZBitmap* inBitmap, int64_t inFrame);

    ZBitmap* mEnabledBitmap = nullptr;
    ZBitmap* mDisabledBitmap = nullptr;
    int32_t mPositionCount = 0;
    int32_t mFrameHeight = 0;
    std::vector<ZRect> mPositionRects;
    bool mPressed = false;
    bool mLit = false;
};
