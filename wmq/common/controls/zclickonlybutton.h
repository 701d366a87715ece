// A click button that takes no wheel and no keys: it reacts to the mouse only (click flags and
// auto-repeat as ZClickButton). UI thread only.
#pragma once

#include <cstdint>

#include "controls/zbutton.h"

class ZClickOnlyButton : public ZClickButton {
public:
    using ZClickButton::ZClickButton;
    ~ZClickOnlyButton() override;

    static ZClickOnlyButton* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                    int32_t inClickFlags, int32_t inRepeatInterval);

    bool OnMouseWheel(ZEvent*, const ZPoint&, int32_t, uint32_t) override { return false; }
    bool OnKeyDown(ZEvent*, char, int32_t, int32_t, uint32_t) override { return false; }
    bool OnKeyRepeat(ZEvent*, char, int32_t, int32_t, uint32_t) override { return false; }
    bool OnKeyUp(ZEvent*, char, int32_t, int32_t, uint32_t) override { return false; }
};
