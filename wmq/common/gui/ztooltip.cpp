/*
 * Drives one native tooltip window, made by whatever factory is installed when the tooltip is
 * constructed. Show and Hide set or clear the current pane even without a window, so each window
 * call sits behind a null test.
 */
#include "gui/ztooltip.h"

#include "gui/zeditorwrapper.h"
#include "gui/zguieditor.h"
#include "gui/zpane.h"

namespace {
ZTooltipWindowFactory sWindowFactory = nullptr;
}

ZTooltipWindowFactory ZTooltip::SetWindowFactory(ZTooltipWindowFactory inFactory) {
    const ZTooltipWindowFactory previous = sWindowFactory;
    sWindowFactory = inFactory;
    return previous;
}

ZTooltip::ZTooltip(ZGuiEditor* inGuiEditor) {
    if (inGuiEditor && inGuiEditor->GetEditorWrapper())
        mParentWindow = inGuiEditor->GetEditorWrapper()->GetParentWindow();
    if (!sWindowFactory) return;
    mWindow = sWindowFactory(mParentWindow);
    if (mWindow && !mWindow->AddTool(kInitialText)) {
        // A window that cannot add its tool is dropped, so later code meets a ready window or
        // null.
        delete mWindow;
        mWindow = nullptr;
    }
}

ZTooltip::~ZTooltip() {
    if (mWindow) mWindow->Pop();
    delete mWindow;
}

void ZTooltip::Show(ZPane* inPane) {
    mCurrentPane = inPane;
    if (!mWindow || !inPane) return;
    const ZRect r = inPane->GetRect();
    const ZPoint o = inPane->GetOrigin();
    // Rect plus origin: left 10 with origin x 100 gives 110, clamped after a 64-bit sum.
    mWindow->SetToolRect({ZClampToInt(int64_t(r.left) + o.x), ZClampToInt(int64_t(r.top) + o.y),
                          ZClampToInt(int64_t(r.right) + o.x), ZClampToInt(int64_t(r.bottom) + o.y)});
    const char* name = inPane->GetName();
    mWindow->SetText(name ? name : "");
}

void ZTooltip::Hide() {
    if (mWindow) mWindow->Pop();
    mCurrentPane = nullptr;
}
