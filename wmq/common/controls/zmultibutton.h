// A group of member controls that act as one control with one tag and one value: a row of
// radio buttons for one list parameter. Each member stands for one index of the parameter.
//
// The group owns its members: it draws them, routes the mouse to them and turns their
// notifications into one notification of its own. Pressing a member that is off selects
// its index; pressing the member of the current index moves the group to the deselect
// index. Like every control the group only notifies the wanted value; SetValue then
// switches exactly the member of the new index on.
//
// Members are not panes of a view: input and drawing reach them only through the group,
// in the group's coordinates. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/zcontrol.h"
#include "misc/zlistener.h"

class ZMultiButton : public ZControl, public ZListener {
public:
    ZMultiButton(ZGuiEditor* inGuiEditor, int32_t inTag);
    ~ZMultiButton() override;

    using ZPane::IsEnabled;
    using ZPane::SetEnabled;

    // Ignored for null or a control that is a member already; the group then owns it.
    virtual void AddButton(int32_t inIndex, ZControl* inControl);
    // Deletes every member; a press under way ends.
    virtual void DeleteButtons();
    virtual void SetDeselectIndex(int32_t inIndex) { mDeselectIndex = inIndex; }
    virtual int32_t GetDeselectIndex() { return mDeselectIndex; }

    bool IsDirty() override;
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
    // The member added last that the point hits takes the press.
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    void OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool IntersectsRect(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect) override;
    // With members: any member's hit; without: the own hit rect.
    bool HitTest(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                 uint32_t inTime) override;
    void SetValue(float inValue) override;

    // A member's notification: on goes to the press index, off to the release index.
    void ValueChanged(int32_t inTag, float inValue) override;

    int32_t GetButtonCount() const { return int32_t(mMembers.size()); }
    ZControl* GetButton(int32_t inPosition) const;
    int32_t GetButtonIndex(int32_t inPosition) const;
    ZControl* GetActiveButton() const { return mActive; }
    int32_t GetPressIndex() const { return mPressIndex; }
    int32_t GetReleaseIndex() const { return mReleaseIndex; }

    static ZMultiButton* Create(ZGuiEditor* inGuiEditor, int32_t inTag);

private:
    struct Member {
        int32_t index;
        ZControl* control;
    };
    void DropPress();

    std::vector<Member> mMembers;
    ZControl* mActive = nullptr;
    int32_t mDeselectIndex = 0;
    int32_t mPressIndex = -1;
    int32_t mReleaseIndex = -1;
};
