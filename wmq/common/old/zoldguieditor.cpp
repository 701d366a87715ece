/*
 * Builds and manages a main and an about view, each with a bitmap picture as background, and
 * routes added controls into them. CreateEmbedView is where both pairs are made; the background
 * setters use it when a pair does not exist yet. The add operations find their target through
 * MainContainer and AboutContainer, which the hover editor overrides to redirect inherited adds
 * into its main layer. A view must therefore be created before anything is added to it, and Close
 * drops the pointers so that the next background setter starts afresh.
 */
#include "old/zoldguieditor.h"

#include "controls/zpicture.h"
#include "gui/zbitmap.h"
#include "gui/zhoverview.h"
#include "gui/zmultitextview.h"
#include "gui/zoffscreenview.h"
#include "misc/zassert.h"

namespace {

constexpr const char* kOldGuiEditorSource = "wmq/common/old/zoldguieditor";

// Keeps the top-left corner and takes the new size.
void Resize(ZPane* inPane, int32_t inWidth, int32_t inHeight) {
    if (!inPane) return;
    const ZRect r = inPane->GetRect();
    // The far edges are summed in 64 bits and clamped, so a huge size cannot overflow. With left
    // 10 and width 300 the right edge becomes 310.
    inPane->SetRect({r.left, r.top, ZClampToInt(int64_t(r.left) + inWidth), ZClampToInt(int64_t(r.top) + inHeight)});
}

ZRect BitmapRect(ZBitmap* inBitmap) {
    if (!inBitmap) return {0, 0, 0, 0};
    return {0, 0, inBitmap->GetWidth(), inBitmap->GetHeight()};
}

}  // namespace

ZOldGuiEditor::ZOldGuiEditor(ZEditorWrapper* inEditorWrapper) : ZGuiEditor(inEditorWrapper) {}

ZOldGuiEditor::~ZOldGuiEditor() = default;

ZView* ZOldGuiEditor::NewEmbedView(const ZRect& inRect) {
    return new ZOffscreenView(this, inRect);
}

// The result may be null. Both callers pass it on to BitmapRect, which turns null into an empty
// rectangle.
ZBitmap* ZOldGuiEditor::BackgroundBitmap(const char* inBitmapName) {
    ZBitmap* bitmap = GetBitmap(inBitmapName);
    if (!bitmap) WMQ_ASSERT("theBitmap != 0L", kOldGuiEditorSource, __LINE__);
    return bitmap;
}

void ZOldGuiEditor::CreateEmbedView(const char* inBitmapName, bool inAbout) {
    // A missing bitmap still gives a (0 x 0) view and background, so later adds and
    // background setters have somewhere to go.
    ZBitmap* bitmap = BackgroundBitmap(inBitmapName);
    const ZRect rect = BitmapRect(bitmap);
    ZView* view = NewEmbedView(rect);
    auto* background = new ZBitmapPicture(this, rect, kZNoTag);
    background->SetBackBitmap(bitmap, {0, 0});
    // The same bitmap serves both states, so disabling the picture changes nothing visible until a
    // disabled background is set.
    background->SetDisabledBackBitmap(bitmap, {0, 0});
    if (inAbout) {
        // Both members are set before the background is added, because AddControlToAboutView finds
        // its target through AboutContainer, which reads mAboutView.
        mAboutView = view;
        mAboutBackground = background;
        AddViewToView(GetRootView(), view);
        AddControlToAboutView(background);
    } else {
        // Same order as above: MainContainer would still give null, or an earlier view, if
        // mMainView were set after the add.
        mMainView = view;
        mMainBackground = background;
        AddViewToView(GetRootView(), view);
        AddControlToMainView(background);
    }
    SetDirty(true);
}

void ZOldGuiEditor::CreateMainView(const char* inBitmapName) {
    CreateEmbedView(inBitmapName, false);
}

void ZOldGuiEditor::CreateAboutView(const char* inBitmapName) {
    CreateEmbedView(inBitmapName, true);
}

void ZOldGuiEditor::SetBackground(ZBitmapPicture* inPicture, const char* inBitmapName, bool inDisabled) {
    ZBitmap* bitmap = BackgroundBitmap(inBitmapName);
    // The picture takes the size of the new bitmap while the view around it keeps its own
    // rectangle. A missing bitmap shrinks the picture to 0 x 0.
    inPicture->SetRect(BitmapRect(bitmap));
    if (inDisabled)
        inPicture->SetDisabledBackBitmap(bitmap, {0, 0});
    else
        inPicture->SetBackBitmap(bitmap, {0, 0});
    SetDirty(true);
}

void ZOldGuiEditor::SetMainBackground(const char* inBitmapName) {
    SetViewBackground(false, inBitmapName, false);
}

void ZOldGuiEditor::SetMainDisabledBackground(const char* inBitmapName) {
    SetViewBackground(false, inBitmapName, true);
}

void ZOldGuiEditor::SetAboutBackground(const char* inBitmapName) {
    SetViewBackground(true, inBitmapName, false);
}

void ZOldGuiEditor::SetAboutDisabledBackground(const char* inBitmapName) {
    SetViewBackground(true, inBitmapName, true);
}

void ZOldGuiEditor::SetViewBackground(bool inAbout, const char* inBitmapName, bool inDisabled) {
    ZView* view = inAbout ? mAboutView : mMainView;
    ZBitmapPicture* background = inAbout ? mAboutBackground : mMainBackground;
    // When the pair is created here, inDisabled has no effect, since CreateEmbedView puts the
    // bitmap into both states.
    if (view && background)
        SetBackground(background, inBitmapName, inDisabled);
    else if (inAbout)
        CreateAboutView(inBitmapName);
    else
        CreateMainView(inBitmapName);
}

// Either view may be missing. With no about view this just shows the main one and marks the editor
// dirty.
void ZOldGuiEditor::ShowMainView() {
    if (mMainView) mMainView->Show();
    if (mAboutView) mAboutView->Hide();
    SetDirty(true);
}

void ZOldGuiEditor::ShowAboutView() {
    if (mMainView) mMainView->Hide();
    if (mAboutView) mAboutView->Show();
    SetDirty(true);
}

void ZOldGuiEditor::AddControlToMainView(ZControl* inControl) {
    AddControlToView(MainContainer(), inControl);
}

void ZOldGuiEditor::AddViewToMainView(ZView* inView) {
    AddViewToView(MainContainer(), inView);
}

void ZOldGuiEditor::AddVuMeterToMainView(ZControl* inVuMeter, int32_t inTag) {
    // The tag is set before the add, so the meter already carries it when AddVuMeterToView runs. A
    // null meter skips this step but is still passed on.
    if (inVuMeter) inVuMeter->SetTag(inTag);
    AddVuMeterToView(MainContainer(), inVuMeter);
}

void ZOldGuiEditor::AddControlToAboutView(ZControl* inControl) {
    AddControlToView(AboutContainer(), inControl);
}

void ZOldGuiEditor::AddViewToAboutView(ZView* inView) {
    AddViewToView(AboutContainer(), inView);
}

void ZOldGuiEditor::AddVuMeterToAboutView(ZControl* inVuMeter, int32_t inTag) {
    if (inVuMeter) inVuMeter->SetTag(inTag);
    AddVuMeterToView(AboutContainer(), inVuMeter);
}

// Hidden views are resized too, so switching between main and about needs no further layout.
// Resize skips those not created yet. The backgrounds take the editor size here, not that of their
// bitmap.
void ZOldGuiEditor::SetSize(int32_t inWidth, int32_t inHeight) {
    ZGuiEditor::SetSize(inWidth, inHeight);
    Resize(mMainView, inWidth, inHeight);
    Resize(mMainBackground, inWidth, inHeight);
    Resize(mAboutView, inWidth, inHeight);
    Resize(mAboutBackground, inWidth, inHeight);
}

void ZOldGuiEditor::Open(const ZPoint& inPosition) {
    ZGuiEditor::Open(inPosition);
}

// The pointers are cleared after the base has closed, so overrides called during the base close
// can still reach the views. Later adds get a null container until a view is created again.
void ZOldGuiEditor::Close() {
    ZGuiEditor::Close();
    mMainView = mAboutView = nullptr;
    mMainBackground = mAboutBackground = nullptr;
}

bool ZOldGuiEditor::HandleMessage(int32_t inCode, void* inData) {
    const bool handled = ZGuiEditor::HandleMessage(inCode, inData);
    // Codes the base leaves unhandled arrive here whatever their range: 10003 becomes 3, but 5
    // becomes -9995, so an override must expect negative codes. The subtraction is done in 64 bits
    // because a very low code would overflow. The result stays that of the base, even when
    // HandleEditorMessage acted on the message.
    if (!handled) HandleEditorMessage(ZClampToInt(int64_t(inCode) - kZEditorProductCodes), inData);
    return handled;
}

void ZOldGuiEditor::Draw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) {
    // The views are marked before the base draws, otherwise the mark would come too late for this
    // pass.
    if (mMainView && mMainBackground && mMainBackground->IsDirty()) mMainView->SetDirty(true);
    if (mAboutView && mAboutBackground && mAboutBackground->IsDirty()) mAboutView->SetDirty(true);
    ZGuiEditor::Draw(inCanvas, inTime, inUpdateRect);
}

void ZOldGuiEditor::AddCreatedControl(const ZControlLayoutRecord& inRecord, ZControl* inControl) {
    if (!inControl) return;
    if (inRecord.kind == kZLayoutVuMeter)
        AddVuMeterToMainView(inControl, inControl->GetTag());
    else
        AddControlToMainView(inControl);
}

// Has to run before the controls of the same layout are placed, because their container does not
// exist until then. The null result is something AddCreatedControl ignores.
ZControl* ZOldGuiEditor::CreateBackgroundPicture(const ZControlLayoutRecord& inRecord) {
    CreateMainView(inRecord.bitmapName);
    return nullptr;
}

// ---- ZOldHoverGuiEditor ----

ZOldHoverGuiEditor::ZOldHoverGuiEditor(ZEditorWrapper* inEditorWrapper) : ZOldGuiEditor(inEditorWrapper) {}

ZOldHoverGuiEditor::~ZOldHoverGuiEditor() = default;

// Subclasses that override this must still return a ZHoverView, because GetMainHoverView and
// GetAboutHoverView downcast without a check.
ZView* ZOldHoverGuiEditor::NewEmbedView(const ZRect& inRect) {
    return new ZHoverView(this, inRect);
}

ZHoverView* ZOldHoverGuiEditor::GetMainHoverView() {
    return static_cast<ZHoverView*>(GetMainView());
}

ZHoverView* ZOldHoverGuiEditor::GetAboutHoverView() {
    return static_cast<ZHoverView*>(GetAboutView());
}

ZView* ZOldHoverGuiEditor::MainContainer() {
    ZHoverView* view = GetMainHoverView();
    // Sending the inherited adds to the main layer keeps them, the background included, out of the
    // hover layer.
    return view ? view->GetMainLayer() : nullptr;
}

ZView* ZOldHoverGuiEditor::AboutContainer() {
    ZHoverView* view = GetAboutHoverView();
    return view ? view->GetMainLayer() : nullptr;
}

void ZOldHoverGuiEditor::AddControlToMainHoverLayer(ZControl* inControl) {
    ZHoverView* view = GetMainHoverView();
    // Without a main view the container passed on is null, as in the other hover-layer adds.
    AddControlToView(view ? view->GetHoverLayer() : nullptr, inControl);
}

void ZOldHoverGuiEditor::AddViewToMainHoverLayer(ZView* inView) {
    ZHoverView* view = GetMainHoverView();
    AddViewToView(view ? view->GetHoverLayer() : nullptr, inView);
}

void ZOldHoverGuiEditor::AddControlToAboutHoverLayer(ZControl* inControl) {
    ZHoverView* view = GetAboutHoverView();
    AddControlToView(view ? view->GetHoverLayer() : nullptr, inControl);
}

void ZOldHoverGuiEditor::AddViewToAboutHoverLayer(ZView* inView) {
    ZHoverView* view = GetAboutHoverView();
    AddViewToView(view ? view->GetHoverLayer() : nullptr, inView);
}

void ZOldHoverGuiEditor::Close() {
    ZOldGuiEditor::Close();
    // The text view sits in the hover layer of the main view that was just closed. Clearing the
    // pointer makes the next value text build a new one.
    mValueTextView = nullptr;
}

void ZOldHoverGuiEditor::AddCreatedControl(const ZControlLayoutRecord& inRecord, ZControl* inControl) {
    // Tested before the kind, so a null value text does not create the shared view.
    if (!inControl) return;
    if (inRecord.kind != kZLayoutValueText) {
        ZOldGuiEditor::AddCreatedControl(inRecord, inControl);
        return;
    }
    if (!mValueTextView) {
        ZView* main = GetMainView();
        // The rectangle is read once, when the first value text arrives, so the main view should
        // exist by then.
        mValueTextView = new ZMultiTextView(this, main ? main->GetRect() : ZRect{0, 0, 0, 0});
        AddViewToMainHoverLayer(mValueTextView);
    }
    AddControlToView(mValueTextView, inControl);
}
