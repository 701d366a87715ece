/*
 * Hosts a framework editor inside a plug-in view: SetGuiEditor takes ownership of the editor, open
 * shows it in a kit frame through one ZQpn3ControlWrapper, and close takes the frame apart but
 * keeps the editor for another open. Parameter edits and effect messages go from the editor to the
 * controller wrapper, while mLink carries calls the other way. Between input events the kit's
 * timer drives the editor through notify. The frame and the control exist only between open and
 * close, so methods that can be called outside that span test for null.
 */
#include "zqpn3editorviewwrapper.h"

#include <cmath>
#include <cstring>

#include "base/source/pluginfactory.h"
#include "controls/ztextedit.h"
#include "dsp/zliveobjects.h"
#include "gui/zevent.h"
#include "gui/zguieditor.h"
#include "gui/zpane.h"
#include "gui/ztooltip.h"
#include "interfaces/icontextmenu.h"
#include "misc/zassert.h"
#include "qpngui/lib/cqpnguitimer.h"
#include "qpngui/lib/platform/iplatformframe.h"
#include "zqpn3controlwrapper.h"
#include "zqpn3guibackend.h"
#include "zqpn3hostwindow.h"
#include "zqpn3messages.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;
using QPNGUI::CRect;

namespace {

constexpr const char* kEditorViewWrapperSource = "wmq/qpn3/source/zqpn3editorviewwrapper";
// A pane with this tag stands for no parameter; findParameter reports kResultFalse for it.
constexpr int32_t kNoTag = -2;

ZTooltipWindow* BackendTooltip(void* inParentWindow) {
    return ZQpn3GetGuiBackend()->CreateTooltipWindow(inParentWindow);
}

}  // namespace

// Start is paired with the Stop in the destructor. The idle rate set here paces the timer messages
// that notify turns into the editor's idle calls.
ZQpn3EditorViewWrapper::ZQpn3EditorViewWrapper(EditController* inController) : QPNGUIEditor(inController, nullptr) {
    ZQpn3GetGuiBackend()->Start();
    ZTooltip::SetWindowFactory(&BackendTooltip);
    setIdleRate(kIdleRateMs);
}

ZQpn3EditorViewWrapper::~ZQpn3EditorViewWrapper() {
    // A view released while attached has closed its frame in the last release already.
    SetGuiEditor(nullptr);
    ZQpn3GetGuiBackend()->Stop();
}

tresult XH_COMCALL ZQpn3EditorViewWrapper::queryInterface(const TUID iid, void** obj) {
    KESTRAFIN_QUERY_INTERFACE(iid, obj, IPlugViewContentScaleSupport)
    KESTRAFIN_QUERY_INTERFACE(iid, obj, IParameterFinder)
    KESTRAFIN_QUERY_INTERFACE(iid, obj, IPlugView)
    return QPNGUIEditor::queryInterface(iid, obj);
}

// Null when there is no controller or it is of another type, so each caller tests the result.
ZQpn3ControllerWrapper* ZQpn3EditorViewWrapper::Controller() const {
    return dynamic_cast<ZQpn3ControllerWrapper*>(controller.get());
}

// Sends the address of mLink as bytes in a binary message. The cast to ZEditorLink comes before
// encoding so that the address is the same one that SetGuiEditor registers in ZLiveObjects.
// Without a controller wrapper nothing is sent.
void ZQpn3EditorViewWrapper::SendEditorPointer(const char* inMessage) {
    ZQpn3ControllerWrapper* owner = Controller();
    if (!owner) return;
    uint8_t bytes[wmq::qpn3::kPointerSize];
    wmq::qpn3::EncodeAddress(static_cast<ZEditorLink*>(&mLink), bytes);
    owner->SendBinaryMessage(inMessage, wmq::qpn3::kPointerAttribute, bytes, sizeof(bytes));
}

// Replaces the owned editor, and with null only takes the old one down. Passing the current editor
// again changes nothing, which keeps it from being deleted and then used.
void ZQpn3EditorViewWrapper::SetGuiEditor(ZGuiEditor* inEditor) {
    if (inEditor == mGuiEditor) return;
    if (mGuiEditor) {
        // Taking down runs in the reverse order of setting up: the disconnect message goes out
        // first, then the link leaves the live objects, and only then is the editor deleted, so
        // the link is withdrawn while its editor still exists.
        SendEditorPointer(wmq::qpn3::kDisconnectEditorPointer);
        if (mLinkLive) ZLiveObjects::Remove(kZLiveEditorLink, static_cast<ZEditorLink*>(&mLink));
        mLinkLive = false;
        delete mGuiEditor;
        mGuiEditor = nullptr;
    }
    mGuiEditor = inEditor;
    if (!mGuiEditor) return;
    // The view takes the editor's size before any frame exists, so the host can ask for the size
    // before it attaches the view.
    int32_t width = 0, height = 0;
    mGuiEditor->GetSize(width, height);
    setRect(ViewRect{0, 0, width, height});
    // The link is registered as live before its address is sent, so a receiver that looks it up on
    // the connect message finds it.
    ZLiveObjects::Add(kZLiveEditorLink, static_cast<ZEditorLink*>(&mLink));
    mLinkLive = true;
    SendEditorPointer(wmq::qpn3::kConnectEditorPointer);
}

void* ZQpn3EditorViewWrapper::FrameWindow() const {
    if (!frame) return nullptr;
    QPNGUI::IPlatformFrame* platform = frame->getPlatformFrame();
    return platform ? platform->getPlatformRepresentation() : nullptr;
}

// Builds the frame, the control and the host window binding, then opens the editor in them.
// Returns false when a frame exists already, when there is no editor or when the kit frame cannot
// open.
bool ZQpn3EditorViewWrapper::open(void* parent, QPNGUI::PlatformType platformType) {
    if (frame) return false;
    WMQ_CHECK(mGuiEditor, kEditorViewWrapperSource);
    if (!mGuiEditor) return false;
    if (ZQpn3ControllerWrapper* owner = Controller()) {
        owner->AddEditorView(this);
        const bool active = owner->IsProcessorActive();
        // mMeterActive holds the last state passed on, so the editor is told only when the
        // processor's state differs from it.
        if (active != mMeterActive) {
            mMeterActive = active;
            mGuiEditor->SetMeterActive(active);
        }
    }
    int32_t width = 0, height = 0;
    mGuiEditor->GetSize(width, height);
    const CRect r(0, 0, width, height);

    // The kit platform and back end of a host window serve the frame from its making on.
    const bool hostWindow = mAttachingHostWindow;
    if (hostWindow) ZQpn3EnterHostWindow();
    auto* newFrame = new QPNGUI::CFrame(r, this);
    newFrame->registerMouseObserver(this);
    newFrame->registerKeyboardHook(this);
    if (!newFrame->open(parent, platformType)) {
        // Nothing half-built: the frame goes again and the view stays closed.
        newFrame->unregisterMouseObserver(this);
        newFrame->unregisterKeyboardHook(this);
        newFrame->forget();
        // Undoes the AddEditorView above, so the controller does not keep a view that never
        // opened.
        if (ZQpn3ControllerWrapper* owner = Controller()) owner->RemoveEditorView(this);
        if (hostWindow) ZQpn3LeaveHostWindow();
        return false;
    }
    // The member is set only once the frame is open; after a failure it is still null and a later
    // open passes the first test.
    frame = newFrame;
    mOnHostWindow = hostWindow;
    mQpn3ControlWrapper = new ZQpn3ControlWrapper(mGuiEditor, r, this, 0, nullptr);
    mQpn3ControlWrapper->SetEditorWrapper(this);
    frame->addView(mQpn3ControlWrapper);
    frame->setTransparency(true);
    mParent = parent;
    ZQpn3BindHostWindow(parent, frame);

    // Comes after the control and the frame are in place, because Resize, CreateMatrixMenuImp and
    // CreateTextEditImp need them if the editor calls them while opening.
    mGuiEditor->Open(ZPoint{0, 0});

    // Opening may change the editor's size. If it went from 600 x 400 to 600 x 450, control, frame
    // and both mouse areas are set to the new size here; an unchanged size needs nothing more.
    int32_t width2 = 0, height2 = 0;
    mGuiEditor->GetSize(width2, height2);
    if (width2 == width && height2 == height) return true;
    const CRect r2(0, 0, width2, height2);
    mQpn3ControlWrapper->SetControlSize(r2);
    mQpn3ControlWrapper->setMouseableArea(r2);
    frame->setSize(width2, height2);
    frame->setMouseableArea(frame->getViewSize());
    return true;
}

// Leaves the controller and ends open edits first, then closes the editor while its frame still
// exists, and only then removes the control and the frame. The editor itself stays owned by the
// view.
void ZQpn3EditorViewWrapper::close() {
    if (ZQpn3ControllerWrapper* owner = Controller()) {
        owner->RemoveEditorView(this);
        owner->EndAllGuiEdits();
    }
    WMQ_CHECK(mGuiEditor, kEditorViewWrapperSource);
    if (mGuiEditor) mGuiEditor->Close();
    if (frame) {
        if (mQpn3ControlWrapper) frame->removeView(mQpn3ControlWrapper, true);
        mQpn3ControlWrapper = nullptr;
        frame->unregisterMouseObserver(this);
        frame->unregisterKeyboardHook(this);
        // Needs both the parent and the frame that open bound, so it runs before either pointer is
        // cleared.
        ZQpn3UnbindHostWindow(mParent, frame);
        mParent = nullptr;
        frame->close();
        frame = nullptr;
    }
    // Balances the ZQpn3EnterHostWindow of a successful open, after the frame is gone. A failed
    // open has left the host window itself and never sets this flag.
    if (mOnHostWindow) {
        mOnHostWindow = false;
        ZQpn3LeaveHostWindow();
    }
}

tresult XH_COMCALL ZQpn3EditorViewWrapper::isPlatformTypeSupported(FIDString type) {
    if (type && std::strcmp(type, kZQpn3PlatformTypeHostWindow) == 0) return kResultTrue;
    return QPNGUIEditor::isPlatformTypeSupported(type);
}

// Notes for open whether the parent is a host window, since open is not given the type string. The
// flag holds only during the base call, and a null type counts as no host window.
tresult XH_COMCALL ZQpn3EditorViewWrapper::attached(void* parent, FIDString type) {
    mAttachingHostWindow = type && std::strcmp(type, kZQpn3PlatformTypeHostWindow) == 0;
    const tresult result = QPNGUIEditor::attached(parent, type);
    mAttachingHostWindow = false;
    return result;
}

tresult XH_COMCALL ZQpn3EditorViewWrapper::onSize(ViewRect* newSize) {
    // The view's size follows the editor; the frame stays as it is.
    if (newSize) setRect(*newSize);
    return kResultOk;
}

tresult XH_COMCALL ZQpn3EditorViewWrapper::onFocus(TBool state) {
    WMQ_CHECK(mGuiEditor, kEditorViewWrapperSource);
    if (mGuiEditor) {
        if (state)
            mGuiEditor->OnFocusIn();
        else
            mGuiEditor->OnFocusOut();
    }
    return kResultFalse;
}

// The host gives only a distance, so position and buttons are asked from the frame before the step
// goes through its normal wheel path.
tresult XH_COMCALL ZQpn3EditorViewWrapper::onWheel(float distance) {
    if (!frame) return kResultFalse;
    QPNGUI::CPoint where(0, 0);
    frame->getCurrentMouseLocation(where);
    const QPNGUI::CButtonState buttons = frame->getCurrentMouseButtons();
    return frame->onWheel(where, distance, buttons) ? kResultTrue : kResultFalse;
}

tresult XH_COMCALL ZQpn3EditorViewWrapper::setContentScaleFactor(ScaleFactor factor) {
    if (frame) frame->setZoom(factor);
    if (mGuiEditor) {
        // The cast serves as a type test: a modal text field is ended when the scale changes,
        // while other modal panes stay open.
        if (auto* field = dynamic_cast<ZTextEdit*>(mGuiEditor->GetModalPane())) {
            (void)field;
            mGuiEditor->EndModal(false);
        }
    }
    return kResultOk;
}

// Gives null unless the view has a frame and its editor is open, so a host may ask for a parameter
// at any time.
ZPane* ZQpn3EditorViewWrapper::PaneAt(int32 xPos, int32 yPos) {
    if (!frame || !mGuiEditor || !mGuiEditor->IsOpen()) return nullptr;
    ZQpn3ScopedEvent e(FrameWindow());
    return mGuiEditor->FindPaneAt(&e.event, ZPoint{xPos, yPos}, 1, 0, e.event.GetTime());
}

// resultTag is written only on success: a pane with tag 12 gives id 12, while no pane or kNoTag
// leaves it untouched.
tresult XH_COMCALL ZQpn3EditorViewWrapper::findParameter(int32 xPos, int32 yPos, ParamID& resultTag) {
    ZPane* pane = PaneAt(xPos, yPos);
    if (!pane || pane->GetTag() == kNoTag) return kResultFalse;
    resultTag = static_cast<ParamID>(pane->GetTag());
    return kResultOk;
}

// Offers the host's context menu for a click with button bit 0x8 or the kApple modifier. Returns 0
// when the click is not of that kind or has no position, and 1 from there on, even if the host has
// no menu to offer.
int32_t ZQpn3EditorViewWrapper::controlModifierClicked(QPNGUI::CControl*, QPNGUI::CButtonState button) {
    const uint32_t bits = button.getButtonState();
    if (!(bits & 0x8) && !(bits & QPNGUI::CButtonState::kApple)) return 0;
    QPNGUI::CPoint where(0, 0);
    if (!frame || !frame->getCurrentMouseLocation(where)) return 0;
    ZQpn3ControllerWrapper* owner = Controller();
    IComponentHandler* handler = owner ? owner->getComponentHandler() : nullptr;
    if (!handler) return 1;
    IComponentHandler3* handler3 = nullptr;
    if (handler->queryInterface(IComponentHandler3::iid.toTUID(), reinterpret_cast<void**>(&handler3)) != kResultOk ||
        !handler3)
        return 1;
    const int32 x = ZTruncToInt(where.x), y = ZTruncToInt(where.y);
    ParamID id = 0;
    // Ids from kFirstUnlistedId up are treated like no parameter: the host then gets a null id and
    // builds its menu without one.
    const bool found = findParameter(x, y, id) == kResultOk && id < kFirstUnlistedId;
    if (IContextMenu* menu = handler3->createContextMenu(this, found ? &id : nullptr)) {
        menu->popup(x, y);
        menu->release();
    }
    // The successful queryInterface added a reference, which is given back here whether or not a
    // menu was made.
    handler3->release();
    return 1;
}

bool ZQpn3EditorViewWrapper::SendToEffect(int32_t inCode, void* inData) {
    ZQpn3ControllerWrapper* owner = Controller();
    return owner ? owner->SendToEffect(inCode, inData) : false;
}

bool ZQpn3EditorViewWrapper::QueryObject(int32_t inCode, void* outData) {
    ZQpn3ControllerWrapper* owner = Controller();
    return owner ? owner->QueryObject(inCode, outData) : false;
}

// The edit is begun before the value is set, so that the value falls inside a gesture. Nothing
// ends it here: that happens in EndGuiEdits or close.
void ZQpn3EditorViewWrapper::EditParameter(int32_t inIndex, float inValue) {
    if (ZQpn3ControllerWrapper* owner = Controller()) {
        owner->BeginGuiEdit(inIndex);
        owner->SetParamFromGui(static_cast<ParamID>(inIndex), inValue);
    }
}

void ZQpn3EditorViewWrapper::ReportParameter(int32_t inIndex) {
    if (ZQpn3ControllerWrapper* owner = Controller()) owner->ReportParameter(inIndex);
}

// Sizes the control first, then the frame, and last asks the host to resize the view.
void ZQpn3EditorViewWrapper::Resize(int32_t inWidth, int32_t inHeight) {
    const CRect r(0, 0, inWidth, inHeight);
    WMQ_CHECK(mQpn3ControlWrapper != 0L, kEditorViewWrapperSource);
    WMQ_CHECK(frame != 0L, kEditorViewWrapperSource);
    // Before open and after close there is nothing to size.
    if (!mQpn3ControlWrapper || !frame) return;
    mQpn3ControlWrapper->SetControlSize(r);
    mQpn3ControlWrapper->setMouseableArea(r);
    mQpn3ControlWrapper->setDirty(true);
    frame->setSize(inWidth, inHeight);
    if (getPlugFrame()) {
        // The host gets the size read back from the frame, not the arguments, so it follows what
        // the frame really took.
        const CRect& size = frame->getViewSize();
        ViewRect vr{0, 0, ZTruncToInt(size.getWidth()), ZTruncToInt(size.getHeight())};
        getPlugFrame()->resizeView(this, &vr);
    }
    frame->setMouseableArea(frame->getViewSize());
    frame->setDirty(true);
}

ZBitmapImp* ZQpn3EditorViewWrapper::CreateBitmapImp(const char* inName) {
    return ZQpn3GetGuiBackend()->CreateBitmapImp(GetInstance(), inName);
}

ZMatrixMenuImp* ZQpn3EditorViewWrapper::CreateMatrixMenuImp() {
    // The menu is made on the frame's window, so before open and after close the result is null;
    // CreateTextEditImp keeps the same rule.
    WMQ_CHECK(frame != 0L, kEditorViewWrapperSource);
    if (!frame) return nullptr;
    return ZQpn3GetGuiBackend()->CreateMatrixMenuImp(FrameWindow());
}

ZTextEditImp* ZQpn3EditorViewWrapper::CreateTextEditImp() {
    WMQ_CHECK(frame != 0L, kEditorViewWrapperSource);
    if (!frame) return nullptr;
    return ZQpn3GetGuiBackend()->CreateTextEditImp(FrameWindow());
}

void* ZQpn3EditorViewWrapper::GetInstance() {
    return hInstance;
}

void* ZQpn3EditorViewWrapper::GetParentWindow() {
    return FrameWindow();
}

bool ZQpn3EditorViewWrapper::beforeSizeChange(const CRect& newSize, const CRect&) {
    // resizeView may lead back into this method; the nested call agrees at once instead of asking
    // the host again.
    if (mResizeInProgress) return true;
    mResizeInProgress = true;
    // Only the extent counts: a rectangle from x = 10 to 610 asks for a width of 600, and the
    // request starts at 0, 0.
    const int32 width = ZTruncToInt(newSize.right - newSize.left);
    const int32 height = ZTruncToInt(newSize.bottom - newSize.top);
    IPlugFrame* host = getPlugFrame();
    if (!host) {
        // The flag is cleared on this way out too, or later size changes would be accepted without
        // asking the host.
        mResizeInProgress = false;
        return false;
    }
    ViewRect vr{0, 0, width, height};
    const bool ok = host->resizeView(this, &vr) == kResultOk;
    mResizeInProgress = false;
    return ok;
}

QPNGUI::CBaseObject::CMessageResult ZQpn3EditorViewWrapper::notify(QPNGUI::CBaseObject* sender,
                                                                   QPNGUI::IdStringPtr message) {
    // The message is compared by pointer, which works because the kit sends the kMsgTimer constant
    // itself. Ticks before the editor is open go straight to the base class.
    if (message == QPNGUI::CQPNGUITimer::kMsgTimer && frame && mGuiEditor && mGuiEditor->IsOpen()) {
        ZQpn3ScopedEvent e(FrameWindow());
        ZPoint window;
        e.imp->GetMousePosition(window);
        const double zoom = frame->getZoom();
        // The mouse position is divided by the zoom to reach the editor's unscaled coordinates:
        // 300, 150 at a zoom of 1.5 becomes 200, 100.
        const ZPoint point{ZTruncToInt(window.x / zoom), ZTruncToInt(window.y / zoom)};
        e.event.SetMouseInside(mMouseInside);
        const int32_t buttons = e.event.GetMouseButtons();
        const int32_t modifiers = e.event.GetModifiers();
        const uint32_t time = e.event.GetTime();
        // A pane that has captured the mouse gets the current position on each tick, ahead of the
        // idle call, so it keeps tracking without a move event from the kit.
        if (ZPane* capture = mGuiEditor->GetCapturePane()) capture->OnMouseMoved(&e.event, point, buttons, modifiers, time);
        mGuiEditor->OnIdle(&e.event, point, buttons, modifiers, time);
        if (mGuiEditor->NeedsRedraw()) {
            WMQ_CHECK(mQpn3ControlWrapper != 0L, kEditorViewWrapperSource);
            // Only marks the control; the drawing happens when the kit next calls its draw.
            if (mQpn3ControlWrapper) mQpn3ControlWrapper->setDirty(true);
        }
    }
    return QPNGUIEditor::notify(sender, message);
}

// Runs as the frame's keyboard hook. The control takes a changeable key, so it gets a copy of the
// const one; without a control the key counts as not taken.
int32_t ZQpn3EditorViewWrapper::onKeyDown(const QPNGUI::KeyCode& code, QPNGUI::CFrame*) {
    if (!mQpn3ControlWrapper) return -1;
    QPNGUI::KeyCode copy = code;
    return mQpn3ControlWrapper->onKeyDown(copy);
}

int32_t ZQpn3EditorViewWrapper::onKeyUp(const QPNGUI::KeyCode& code, QPNGUI::CFrame*) {
    if (!mQpn3ControlWrapper) return -1;
    QPNGUI::KeyCode copy = code;
    return mQpn3ControlWrapper->onKeyUp(copy);
}

// Drops repeats of the same state and passes a change on only while the editor is open.
void ZQpn3EditorViewWrapper::SetMeterActive(bool inActive) {
    if (inActive == mMeterActive) return;
    mMeterActive = inActive;
    if (mGuiEditor && mGuiEditor->IsOpen()) mGuiEditor->SetMeterActive(inActive);
}

void ZQpn3EditorViewWrapper::EndGuiEdits() {
    if (ZQpn3ControllerWrapper* owner = Controller()) owner->EndAllGuiEdits();
}

// The link's address goes out through SendEditorPointer, so calls can come from elsewhere; each
// Link method tests for the editor first, and without one this returns false.
bool ZQpn3EditorViewWrapper::Link::EditorMessage(int32_t code, void* data) {
    return mView.mGuiEditor ? mView.mGuiEditor->HandleMessage(code, data) : false;
}

bool ZQpn3EditorViewWrapper::Link::EditorQuery(int32_t code, void* out) {
    return mView.mGuiEditor ? mView.mGuiEditor->HandleQuery(code, out) : false;
}

bool ZQpn3EditorViewWrapper::Link::IsEditorOpen() {
    return mView.mGuiEditor && mView.mGuiEditor->IsOpen();
}

ZEditorPosition ZQpn3EditorViewWrapper::Link::GetEditorPosition() {
    ZPoint p;
    if (mView.mGuiEditor) mView.mGuiEditor->GetPosition(p);
    return ZEditorPosition{p.x, p.y};
}

// Opens the editor at a position without making a kit frame; CloseEditor likewise leaves the frame
// alone.
void ZQpn3EditorViewWrapper::Link::OpenEditor(const ZEditorPosition& position) {
    if (mView.mGuiEditor) mView.mGuiEditor->Open(ZPoint{position.x, position.y});
}

void ZQpn3EditorViewWrapper::Link::CloseEditor() {
    if (mView.mGuiEditor) mView.mGuiEditor->Close();
}
