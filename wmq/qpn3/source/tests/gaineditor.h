// The gain product's editor: a dial (gain), a button (bypass), the output meter, a text field
// (make-up), a pop-up menu (mode), a pane tagged past the listed parameters and an untagged
// pane. Colours tell the parts apart in a drawn picture. Keys that reach the editor itself
// are logged, and taken while takeKeys is set.
//
//   (0,0)-(40,40) dial  | (40,0)-(80,40) button | (80,0)-(100,100) meter, filled from the bottom
//   (100,0)-(140,40) tag 1000 | (140,0)-(200,40) untagged | (0,60)-(80,100) text field
//   (100,60)-(200,100) menu
#pragma once

#include <string>
#include <vector>

#include "gui/zguieditor.h"

namespace qgain {

class GainEditor : public ZGuiEditor {
public:
    static constexpr int32_t kWidth = 200;
    static constexpr int32_t kHeight = 100;
    static constexpr int32_t kTagUnlisted = 1000;
    static constexpr int32_t kMeterTag = 1;  // the output meter channel

    // The size before opening; opening makes it kWidth x kHeight.
    GainEditor(ZEditorWrapper* wrapper, int32_t width, int32_t height);

    void BuildGui() override;
    bool OnUnhandledKeyDown(ZEvent*, char c, int32_t modifiers, int32_t key, uint32_t) override;
    bool OnUnhandledKeyRepeat(ZEvent*, char c, int32_t modifiers, int32_t key, uint32_t) override;
    bool OnUnhandledKeyUp(ZEvent*, char c, int32_t modifiers, int32_t key, uint32_t) override;
    bool OnUnhandledMouseWheel(ZEvent*, const ZPoint&, int32_t delta, uint32_t) override;
    void OnIdleHook(ZEvent*, const ZPoint& point, int32_t, int32_t, uint32_t) override { lastIdle = point; }

    ZControl* meter = nullptr;
    ZControl* textField = nullptr;
    bool takeKeys = true;
    ZPoint lastIdle{-1, -1};
    // "down C M K", "repeat C M K", "up C M K", "wheel D".
    std::vector<std::string> log;
};

// Installs the editor as the product's (initial size width x height); uninstall with null.
void UseGainEditor(int32_t width, int32_t height);
void NoGainEditor();

}  // namespace qgain
