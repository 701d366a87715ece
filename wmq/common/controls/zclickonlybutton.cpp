/*
 * Builds a click button on the heap, sets its click flags and repeat interval, and hands the
 * caller a plain pointer.
 */
#include "controls/zclickonlybutton.h"

ZClickOnlyButton::~ZClickOnlyButton() = default;

ZClickOnlyButton* ZClickOnlyButton::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                           int32_t inClickFlags, int32_t inRepeatInterval) {
    auto* button = new ZClickOnlyButton(inGuiEditor, inRect, inTag);
    button->SetClickFlags(inClickFlags);
    button->SetRepeatInterval(inRepeatInterval);
    return button;
}
