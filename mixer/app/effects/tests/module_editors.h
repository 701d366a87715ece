// The modules in the effect windows: a fixture that loads them, and their editors as the
// tests reach them.
#pragma once

#include <QStringList>
#include <QWidget>

#include <cstring>

#include <gtest/gtest.h>

#include "dsp/zeffect.h"
#include "effect_window.h"
#include "settings.h"
#include "widget_test_program.h"
#include "xhmodules/dgmeditor.h"

namespace xh::mixer::test {

// The windows load the modules built into the mixer's "fx" folder, with no effect window
// settings left from an earlier test; a test ends without Qt warnings.
class ModuleFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        MySettings().remove(QStringLiteral("FX"));
        EffectWindow::setModuleFolder(QStringLiteral(XH_EFFECT_MODULES));
        takeWarnings();
    }
    void TearDown() override {
        EffectWindow::setModuleFolder({});
        EffectWindow::setFileDialogHook({});
        EXPECT_EQ(takeWarnings(), QStringList());
    }
};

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
