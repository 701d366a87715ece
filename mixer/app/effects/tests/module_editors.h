// The modules' editors in the effect windows, as the tests reach them.
#pragma once

#include <QWidget>

#include <cstring>

#include <gtest/gtest.h>

#include "dsp/zeffect.h"
#include "effect_window.h"
#include "xhmodules/dgmeditor.h"

namespace xh::mixer::test {

// The editor widget of a window's module. The module keeps its code to itself, so its class
// is checked by name before the widget is taken as an Editor.
template <class Editor = Kestrafin::Module::DgmEditor>
Editor* editorOf(EffectWindow* w, const char* className) {
    if (!w || !w->currentEffect() || !w->currentEffect()->editor) return nullptr;
    QWidget* editor = w->currentEffect()->editor;
    EXPECT_STREQ(editor->metaObject()->className(), className);
    if (std::strcmp(editor->metaObject()->className(), className) != 0) return nullptr;
    return static_cast<Editor*>(editor);
}

// The effect's plain value of a parameter.
inline float plain(Kestrafin::Module::DgmEditor* editor, int index) {
    return editor->storage()->NormalizedToPlain(index, editor->effect()->GetParameter(index));
}

}  // namespace xh::mixer::test
