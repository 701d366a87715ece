/*
 * Runs a plug-in editor's pane tree: it builds the tree, draws it, hands mouse, wheel, key and
 * idle calls to panes and keeps control values in step with the parameter storage. Open makes the
 * root view and fills it, and Close tears it down; mPaneList owns the panes, while the control and
 * meter lists only refer to them. Input goes to a pane by its role (modal, capture, hover or
 * focus), and ForgetPane clears these roles when a pane leaves. Because a handler may remove
 * panes, even its own, code that needs a pane after a dispatch re-reads the role or holds a
 * PaneWatch. Control edits go out through ControlValueChanged, storage changes come in through
 * SyncParameters on idle, and both end in SetParameterValue.
 */
#include "gui/zguieditor.h"

#include <algorithm>

#include "controls/zcontrol.h"
#include "dsp/zvubuffer.h"
#include "gui/zbitmap.h"
#include "gui/zcanvas.h"
#include "gui/zeditorwrapper.h"
#include "gui/zoffscreencanvas.h"
#include "gui/ztooltip.h"
#include "gui/zview.h"
#include "misc/zassert.h"
#include "misc/zstartup.h"
#include "old/zparameterstoragebase.h"

namespace {

constexpr const char* kGuiEditorSource = "wmq/common/gui/zguieditor";

// The extra step per fade step that makes the gain land on its target exactly.
constexpr float kMeterFadeNudge = 1.2e-7f;

// Sets the editor's in-event flag for one mouse call and puts the earlier value back.
class InEventScope {
public:
    // The flag is read before it is raised, so one that was already set stays set when this scope
    // ends.
    explicit InEventScope(ZGuiEditor* inEditor) : mEditor(inEditor), mSaved(inEditor->IsInEvent()) {
        mEditor->SetInEvent(true);
    }
    ~InEventScope() { mEditor->SetInEvent(mSaved); }
    InEventScope(const InEventScope&) = delete;
    InEventScope& operator=(const InEventScope&) = delete;

private:
    ZGuiEditor* mEditor;
    bool mSaved;
};

}  // namespace

// A pane pointer that survives handler calls. The address of its pane member sits in the editor's
// mWatches while the object lives, and ForgetPane writes null through that address. A null pane is
// a valid start value.
class ZGuiEditor::PaneWatch {
public:
    PaneWatch(ZGuiEditor* inEditor, ZPane* inPane) : pane(inPane), mEditor(inEditor) {
        mEditor->mWatches.push_back(&pane);
    }
    ~PaneWatch() {
        auto& watches = mEditor->mWatches;
        // Searches by address, so watches need not end in the reverse order of their creation. The
        // search finds an entry because the constructor added one.
        watches.erase(std::find(watches.begin(), watches.end(), &pane));
    }
    // A copy would have a pane member of its own whose address was never registered: it would miss
    // the null, and its destructor would erase the end iterator.
    PaneWatch(const PaneWatch&) = delete;
    PaneWatch& operator=(const PaneWatch&) = delete;

    ZPane* pane;  // null once the pane has gone

private:
    ZGuiEditor* mEditor;
};

ZGuiEditor::ZGuiEditor(ZEditorWrapper* inEditorWrapper)
    : mEditorWrapper(inEditorWrapper), mLiveEntry(kZLiveEditor, this) {
    WMQ_CHECK(inEditorWrapper != 0L, kGuiEditorSource);
}

ZGuiEditor::~ZGuiEditor() {
    // Inside the destructor Close runs with the base's own (empty) DestroyGui.
    Close();
    // Close hides the tooltip through this pointer, so the tooltip must outlive that call.
    delete mTooltip;
    mTooltip = nullptr;
}

void ZGuiEditor::ValueChanged(int32_t inTag, float inValue) {
    ControlValueChanged(inTag, inValue);
}

// Without a storage the count is 0, so the range tests in ControlValueChanged and UpdateParameter
// turn away any index.
int32_t ZGuiEditor::ParameterCount() {
    return mParameterStorage ? mParameterStorage->GetNumParameters() : 0;
}

// ---- position, size, open and close ----

void ZGuiEditor::SetPosition(const ZPoint& inPoint) {
    if (IsOpen()) mParentView->SetPosition(inPoint);
}

void ZGuiEditor::GetPosition(ZPoint& outPoint) {
    outPoint = mParentView ? mParentView->GetPosition() : ZPoint{};
}

// Keeps the size even while closed, though Open later replaces it with the size of the built tree.
// The right and bottom edges are summed in 64 bits: left 2147483600 plus width 100 is 2147483700,
// which an int32 cannot hold.
void ZGuiEditor::SetSize(int32_t inWidth, int32_t inHeight) {
    mWidth = inWidth;
    mHeight = inHeight;
    if (!IsOpen()) return;
    const ZRect r = mParentView->GetRect();
    mParentView->SetRect({r.left, r.top, ZClampToInt(int64_t(r.left) + inWidth), ZClampToInt(int64_t(r.top) + inHeight)});
    if (mEditorWrapper) mEditorWrapper->Resize(inWidth, inHeight);
}

void ZGuiEditor::GetSize(int32_t& outWidth, int32_t& outHeight) {
    outWidth = mWidth;
    outHeight = mHeight;
}

// Both parts matter. While Open is still building, the view exists but mOpen is false; after
// ForgetPane drops the root view, mOpen may still be true without a view.
bool ZGuiEditor::IsOpen() {
    return mParentView && mOpen;
}

// Builds the editor in a fixed order: data sources, root view, derived content, size, values, host
// settings. A second call while open does nothing.
void ZGuiEditor::Open(const ZPoint& inPosition) {
    if (IsOpen()) return;
    ZParameterStorageBase* storage = nullptr;
    // The query fills a local, so a failed one keeps a storage that SetParameterStorage set
    // earlier. This must precede BuildGui, because AddControlToView hands mParameterStorage to
    // each control it adds.
    if (QueryValue(kZEditorStorage, &storage)) mParameterStorage = storage;
    ZVuBuffer* buffer = nullptr;
    if (QueryValue(kZEditorVuBuffer, &buffer)) mVuBuffer = buffer;

    // The root must exist before BuildGui, since AddControl, AddView and AddVuMeter attach to it.
    // Its empty rectangle is replaced by FitToChildren once the children are in.
    mParentView = new ZView(this, {0, 0, 0, 0});
    mPaneList.Add(mParentView);

    BuildGui();

    // BuildGui can remove panes, and removing the root clears mParentView, so it is tested again
    // here.
    if (mParentView) {
        mParentView->FitToChildren();
        mParentView->SetPosition(inPosition);
        const ZRect r = mParentView->GetRect();
        mWidth = ZClampToInt(r.Width());
        mHeight = ZClampToInt(r.Height());
    } else {
        WMQ_ASSERT("mParentView != 0L", kGuiEditorSource, __LINE__);
    }

    if (mParameterStorage) {
        mParameterStorage->CopyValues(mCurrentValues);
        // Starting the cache equal to the storage keeps the first SyncParameters from passing on
        // values the loop below has already given to the controls.
        mCachedValues = mCurrentValues;
        const int32_t count = mParameterStorage->GetNumParameters();
        for (int32_t i = 0; i < count; ++i) SetParameterValue(i, mParameterStorage->GetNormalizedValue(i));
    }

    // Each local starts with a default, so its hook gets a defined value even when the query
    // writes nothing. The hooks run on each opening, whether or not the host answers.
    double sampleRate = kZDefaultSampleRate;
    QueryValue(kZEditorSampleRate, &sampleRate);
    OnSampleRate(sampleRate);
    int32_t blockSize = kZDefaultBlockSize;
    QueryValue(kZEditorBlockSize, &blockSize);
    OnMaxBlockSize(blockSize);
    bool bypass = false;
    QueryValue(kZEditorBypass, &bypass);
    OnBypass(bypass);
    int32_t channelCount = 0;
    QueryValue(kZEditorChannelCount, &channelCount);
    OnChannelCount(channelCount);

    // Set last, so BuildGui and the hooks above still see a closed editor; a SetSize call from
    // them only stores the numbers.
    mOpen = true;
    SetDirty(true);
}

// Undoes Open and does nothing when the editor is not open.
void ZGuiEditor::Close() {
    if (!IsOpen()) return;
    // Cleared before DestroyGui runs, so a nested Close from there returns at once.
    mOpen = false;
    HideTooltip();
    DestroyGui();
    mParentView = nullptr;
    mParameterStorage = nullptr;
    mVuBuffer = nullptr;
    // The roles are cleared before the panes are deleted, so none of them points at a deleted
    // pane.
    mModalPane = mCapturePane = mHoverPane = mFocusPane = nullptr;
    // The lists that only refer to controls are emptied first, then mPaneList deletes the panes.
    // Bitmaps go last, because panes may still hold pointers that GetBitmap gave out.
    mControlList.RemoveAll(false);
    mVuMeterList.RemoveAll(false);
    mPaneList.RemoveAll(true);
    mBitmapList.RemoveAll(true);
}

// ---- host messages ----

bool ZGuiEditor::HandleMessage(int32_t inCode, void* inData) {
    // These codes are handled even with null data: a null storage or meter buffer detaches the
    // present one, and the others do not read inData.
    switch (inCode) {
        case kZEditorPluginCore:
            OnPluginCoreChanged();
            return true;
        case kZEditorStorage:
            SetParameterStorage(static_cast<ZParameterStorageBase*>(inData));
            return true;
        case kZEditorVuBuffer:
            SetVuBuffer(static_cast<ZVuBuffer*>(inData));
            return true;
        case kZEditorMidiEvents:
            OnMidiEventChanged();
            return true;
        case kZEditorMessage7:
            OnMessage7();
            return true;
        case kZEditorMessage8:
            OnMessage8();
            return true;
        default:
            break;
    }
    // The codes below read a value through inData, so null ends here as not handled. The caller
    // must pass the type each case casts to, such as a double for the sample rate.
    if (!inData) return false;
    switch (inCode) {
        case kZEditorSampleRate:
            OnSampleRate(*static_cast<const double*>(inData));
            return true;
        case kZEditorBlockSize:
            OnMaxBlockSize(*static_cast<const int32_t*>(inData));
            return true;
        case kZEditorBypass:
            OnBypass(*static_cast<const bool*>(inData));
            return true;
        case kZEditorChannelCount:
            OnChannelCount(*static_cast<const int32_t*>(inData));
            return true;
        case kZEditorParameterChanged:
            UpdateParameter(*static_cast<const int32_t*>(inData));
            return true;
        case kZEditorChannelSetting:
            SetChannelSetting(*static_cast<const int32_t*>(inData));
            return true;
        default:
            return false;
    }
}

bool ZGuiEditor::HandleQuery(int32_t inCode, void* outData) {
    // The caller must pass the address of a ZGuiEditor pointer, since the result is written
    // through outData as that type.
    if (inCode != kZEditorQuerySelf || !outData) return false;
    *static_cast<ZGuiEditor**>(outData) = this;
    return true;
}

bool ZGuiEditor::SendToEffect(int32_t inCode, void* inData) {
    if (!mEditorWrapper) {
        WMQ_ASSERT("mEditorWrapper != 0L", kGuiEditorSource, __LINE__);
        return false;
    }
    return mEditorWrapper->SendToEffect(inCode, inData);
}

// Without a wrapper outData is left untouched, so the defaults in Open stay in force.
bool ZGuiEditor::QueryValue(int32_t inId, void* outData) {
    if (!mEditorWrapper) {
        WMQ_ASSERT("mEditorWrapper != 0L", kGuiEditorSource, __LINE__);
        return false;
    }
    return mEditorWrapper->QueryObject(inId, outData);
}

bool ZGuiEditor::QueryEditorState() {
    if (!mEditorWrapper) {
        WMQ_ASSERT("mEditorWrapper != 0L", kGuiEditorSource, __LINE__);
        return false;
    }
    return mEditorWrapper->QueryEditorState();
}

// ---- idle and drawing ----

void ZGuiEditor::OnIdle(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                        uint32_t inTime) {
    // SyncParameters must run before the flag test below, because a changed storage value raises
    // mParameterChanged through SetParameterValue and should cancel the modal pane in this same
    // step.
    UpdateMeters();
    SyncParameters();
    if (mParameterChanged) {
        // Any parameter change cancels an open text field or menu.
        EndModal(false);
        // Cleared after EndModal, so a value change made during that call does not cancel another
        // modal pane on the next idle step.
        mParameterChanged = false;
    }
    TrackHover(inEvent, inPoint, inButtons, inModifiers, inTime, true);
    OnIdleHook(inEvent, inPoint, inButtons, inModifiers, inTime);
    // By index: a pane may leave the list while the walk runs.
    for (int32_t i = 0; i < mPaneList.Count(); ++i) {
        if (ZPane* pane = mPaneList.GetAtChecked(i)) pane->DispatchMouseOver(inEvent, inPoint, inButtons, inModifiers, inTime);
    }
}

// Chooses between three ways to draw. Without a modal pane the tree is enough; on a window canvas
// DrawAroundModal keeps the tree off the modal pane's area; on an offscreen canvas the tree is
// drawn first and the modal pane over it.
void ZGuiEditor::Draw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) {
    if (!mParentView || !inCanvas) return;
    ZCanvasStateSt state(inCanvas);
    if (!mModalPane) {
        mParentView->Redraw(inCanvas, inTime, inUpdateRect);
        return;
    }
    if (!inCanvas->IsOffscreen()) {
        DrawAroundModal(inCanvas, inTime, inUpdateRect);
        return;
    }
    mParentView->Redraw(inCanvas, inTime, inUpdateRect);
    // Redraw runs pane code that may end the modal state, so the pointer is tested again before
    // use.
    if (!mModalPane) return;
    ZCanvasStateSt modalState(inCanvas);
    const ZPoint origin = inCanvas->GetOrigin(), paneOrigin = mModalPane->GetOrigin();
    // Moves the canvas origin to the modal pane: a canvas origin of (10, 20) and a pane origin of
    // (30, 5) give (40, 25).
    inCanvas->SetOrigin({ZClampToInt(int64_t(origin.x) + paneOrigin.x), ZClampToInt(int64_t(origin.y) + paneOrigin.y)});
    mModalPane->Draw(inCanvas, inTime);
}

// The caller must have checked that both the root view and the modal pane exist, since both are
// used at once.
void ZGuiEditor::DrawAroundModal(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) {
    const ZRect r = mParentView->GetRect();
    const ZRect d = mModalPane->GetDrawRect();
    const ZPoint o = mModalPane->GetOrigin();
    // The draw rectangle is relative to the pane's origin. For example, {0, 0, 80, 20} with origin
    // (40, 30) becomes {40, 30, 120, 50}.
    const ZRect m = {ZClampToInt(int64_t(d.left) + o.x), ZClampToInt(int64_t(d.top) + o.y),
                     ZClampToInt(int64_t(d.right) + o.x), ZClampToInt(int64_t(d.bottom) + o.y)};

    // The tree goes into an image of its own; only the parts around the modal pane reach
    // the window, so the pane's own pixels are never painted over.
    std::unique_ptr<ZOffscreenCanvas> tree;
    if (!r.IsEmpty()) {
        tree = std::make_unique<ZOffscreenCanvas>(inCanvas, r);
        mParentView->Redraw(tree.get(), inTime, inUpdateRect);
    }
    if (mModalPane) {
        // This scope closes before the bands are copied, so the shifted origin applies to the
        // modal pane alone.
        ZCanvasStateSt modalState(inCanvas);
        const ZPoint origin = inCanvas->GetOrigin();
        inCanvas->SetOrigin({ZClampToInt(int64_t(origin.x) + o.x), ZClampToInt(int64_t(origin.y) + o.y)});
        mModalPane->Draw(inCanvas, inTime);
    }
    if (!tree || !tree->IsModified()) return;
    // The bands leave out m and do not overlap. With r {0, 0, 300, 200} and m {40, 30, 120, 50}
    // they are {0, 0, 300, 30}, {0, 30, 40, 50}, {120, 30, 300, 50} and {0, 50, 300, 200}.
    const ZRect bands[] = {
        {r.left, r.top, r.right, m.top},       // above
        {r.left, m.top, m.left, m.bottom},     // left of
        {m.right, m.top, r.right, m.bottom},   // right of
        {r.left, m.bottom, r.right, r.bottom}, // below
    };
    for (const ZRect& band : bands) {
        inCanvas->SetClipRect(band);
        inCanvas->CopyCanvas(tree.get(), band, {band.left, band.top});
    }
}

void ZGuiEditor::DrawAll(ZCanvas* inCanvas, uint32_t inTime) {
    if (mParentView) mParentView->SetDirty(true);
    Draw(inCanvas, inTime, {0, 0, 0, 0});
}

ZPane* ZGuiEditor::FindPaneAt(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                              uint32_t inTime) {
    return mParentView ? mParentView->FindPaneAt(inEvent, inPoint, inButtons, inModifiers, inTime) : nullptr;
}

void ZGuiEditor::SetDirty(bool inDirty) {
    if (mParentView) mParentView->SetDirty(inDirty);
}

// Walks the flat pane list, so a dirty child is found even if the root is not marked. Hidden panes
// do not count.
bool ZGuiEditor::NeedsRedraw() {
    if (mParentView && mParentView->IsVisible() && mParentView->IsDirty()) return true;
    for (int32_t i = 0; i < mPaneList.Count(); ++i) {
        ZPane* pane = mPaneList.GetAtChecked(i);
        if (pane && pane->IsVisible() && pane->IsDirty()) return true;
    }
    return false;
}

// ---- input ----

void ZGuiEditor::ReleaseCapture(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime) {
    // The pane may remove itself while handling the release; ForgetPane has then cleared the
    // pointer already, and clearing it again does no harm.
    if (mCapturePane) mCapturePane->DispatchMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    mCapturePane = nullptr;
}

// Gives the press to the pane under the mouse and returns true if a pane now holds the capture. A
// press that arrives while another mouse call is still running is refused.
bool ZGuiEditor::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                             uint32_t inTime) {
    if (IsInEvent()) return false;
    InEventScope scope(this);
    // A capture left from an earlier press gets its mouse up first, so a new pane never takes over
    // a press still in progress.
    if (mCapturePane) ReleaseCapture(inEvent, inPoint, inButtons, inModifiers, inTime);
    if (mParentView) {
        // Both EndModal and the press handler can remove the pane that was found, hence the watch.
        // A click on no pane at all also ends the modal state, because null differs from the modal
        // pane.
        PaneWatch found(this, FindPaneAt(inEvent, inPoint, inButtons, inModifiers, inTime));
        // A left click elsewhere commits an open modal pane, any other click cancels it.
        if (mModalPane && found.pane != mModalPane) EndModal(ZLeftButtonDown(inButtons));
        if (found.pane) {
            mFocusPane = found.pane;
            const bool taken = found.pane->DispatchMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
            // The pane may have taken the press and then gone; the watch is null in that case and
            // nothing is captured.
            if (taken && found.pane) mCapturePane = found.pane;
        }
    }
    return mCapturePane != nullptr;
}

bool ZGuiEditor::OnMouseMove(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                             uint32_t inTime) {
    if (IsInEvent()) return false;
    InEventScope scope(this);
    // Moves go to the capture pane alone, and a pane that answers false gives up the capture.
    // Hover changes are left to OnIdle, OnMouseUp and OnMouseWheel.
    if (mCapturePane && !mCapturePane->DispatchMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime))
        mCapturePane = nullptr;
    return mCapturePane != nullptr;
}

bool ZGuiEditor::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                           uint32_t inTime) {
    if (IsInEvent()) return false;
    InEventScope scope(this);
    if (mCapturePane) ReleaseCapture(inEvent, inPoint, inButtons, inModifiers, inTime);
    // Idle steps drop the hover pane during a capture, so it is looked up again at once after the
    // release.
    if (!mModalPane) TrackHover(inEvent, inPoint, inButtons, inModifiers, inTime, false);
    return false;
}

// Offers the wheel to the modal pane, then to the hover pane, then to the unhandled hook, and
// stops at the first that takes it.
bool ZGuiEditor::OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) {
    if (mModalPane && mModalPane->DispatchMouseWheel(inEvent, inPoint, inDelta, inTime)) return true;
    // The wheel turns the pane under it: the hover found by the last idle step may be stale
    // or not found yet, since moves without a capture pane do not track it.
    if (!mModalPane && !mCapturePane) {
        const int32_t buttons = inEvent ? inEvent->GetMouseButtons() : 0;
        const int32_t modifiers = inEvent ? inEvent->GetModifiers() : 0;
        TrackHover(inEvent, inPoint, buttons, modifiers, inTime, false);
    }
    if (mHoverPane) {
        PaneWatch hover(this, mHoverPane);
        if (hover.pane->DispatchMouseWheel(inEvent, inPoint, inDelta, inTime)) {
            // The pane that used the wheel also gets the keyboard focus, unless its handler
            // removed it.
            if (hover.pane) mFocusPane = hover.pane;
            return true;
        }
    }
    return OnUnhandledMouseWheel(inEvent, inPoint, inDelta, inTime);
}

// Keys go to the modal pane first, then to the focus pane, then to the hook. mFocusPane is read
// only after the modal pane has answered, so a pane removed by that handler is not called.
bool ZGuiEditor::OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                           uint32_t inTime) {
    if (mModalPane && mModalPane->DispatchKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime)) return true;
    if (mFocusPane && mFocusPane->DispatchKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime)) return true;
    return OnUnhandledKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

bool ZGuiEditor::OnKeyRepeat(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                             uint32_t inTime) {
    if (mModalPane && mModalPane->DispatchKeyRepeat(inEvent, inCharacter, inModifiers, inKeyCode, inTime))
        return true;
    if (mFocusPane && mFocusPane->DispatchKeyRepeat(inEvent, inCharacter, inModifiers, inKeyCode, inTime))
        return true;
    return OnUnhandledKeyRepeat(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

// Handles key releases: panes get DispatchKeyUp, in the same order as for a key press.
bool ZGuiEditor::OnKeyCommand(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                              uint32_t inTime) {
    if (mModalPane && mModalPane->DispatchKeyUp(inEvent, inCharacter, inModifiers, inKeyCode, inTime)) return true;
    if (mFocusPane && mFocusPane->DispatchKeyUp(inEvent, inCharacter, inModifiers, inKeyCode, inTime)) return true;
    return OnUnhandledKeyUp(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

void ZGuiEditor::OnFocusIn() {
    EndModal(false);
    OnFocusGainedHook();
}

void ZGuiEditor::OnFocusOut() {
    EndModal(false);
    OnFocusLostHook();
}

// True commits the pane's input and false cancels it. The pane still counts as modal while its own
// EndModal runs, and the pointer is cleared afterwards.
void ZGuiEditor::EndModal(bool inCommit) {
    if (!mModalPane) return;
    mModalPane->EndModal(inCommit);
    mModalPane = nullptr;
}

// Keeps mHoverPane on the pane under the mouse and pairs each enter with an exit. Only idle calls
// drop the hover for a modal or capture pane; the other callers test for these themselves where
// needed.
void ZGuiEditor::TrackHover(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                            uint32_t inTime, bool inFromIdle) {
    if (inFromIdle && (mModalPane || mCapturePane)) {
        // No hovering while a pane holds the mouse or the input.
        if (mHoverPane) mHoverPane->DispatchMouseExit(inEvent, inPoint, inButtons, inModifiers, inTime);
        mHoverPane = nullptr;
        return;
    }
    // The exit handler below may remove the pane just found; the watch then turns null and no
    // enter is sent.
    PaneWatch found(this, FindPaneAt(inEvent, inPoint, inButtons, inModifiers, inTime));
    if (found.pane == mHoverPane) return;
    if (mHoverPane) mHoverPane->DispatchMouseExit(inEvent, inPoint, inButtons, inModifiers, inTime);
    mHoverPane = found.pane;
    if (mHoverPane) mHoverPane->DispatchMouseEnter(inEvent, inPoint, inButtons, inModifiers, inTime);
}

// ---- parameters ----

void ZGuiEditor::ControlValueChanged(int32_t inTag, float inValue) {
    float value = inValue;
    if (inTag >= 0 && inTag < ParameterCount()) {
        value = ZClampNormalized(inValue);
        if (mEditorWrapper)
            mEditorWrapper->EditParameter(inTag, value);
        else
            WMQ_ASSERT("mEditorWrapper != 0L", kGuiEditorSource, __LINE__);
    }
    SetParameterValue(inTag, value);
}

void ZGuiEditor::UpdateHostParameter(int32_t inIndex) {
    if (mEditorWrapper)
        mEditorWrapper->ReportParameter(inIndex);
    else
        WMQ_ASSERT("mEditorWrapper != 0L", kGuiEditorSource, __LINE__);
}

void ZGuiEditor::SetParameterValue(int32_t inIndex, float inValue) {
    for (int32_t i = 0; i < mControlList.Count(); ++i) {
        if (ZControl* control = mControlList.GetAtChecked(i)) control->SetValueIfTag(inIndex, inValue);
    }
    // Noting the value here keeps the next SyncParameters from treating it as a new change once
    // the storage holds the same number.
    if (inIndex >= 0 && size_t(inIndex) < mCachedValues.size()) mCachedValues[size_t(inIndex)] = inValue;
    mParameterChanged = true;
}

// Lets the controls refresh from the storage first, then spreads the stored value by tag. An index
// outside the parameter range gets only the first step.
void ZGuiEditor::UpdateParameter(int32_t inIndex) {
    for (int32_t i = 0; i < mControlList.Count(); ++i) {
        if (ZControl* control = mControlList.GetAtChecked(i)) control->UpdateFromStorage(inIndex);
    }
    if (mParameterStorage && inIndex >= 0 && inIndex < ParameterCount())
        SetParameterValue(inIndex, mParameterStorage->GetNormalizedValue(inIndex));
}

// Null is accepted and detaches the controls. The cache is left as it is, so the next
// SyncParameters compares it with the new storage and passes on what differs.
void ZGuiEditor::SetParameterStorage(ZParameterStorageBase* inStorage) {
    mParameterStorage = inStorage;
    for (int32_t i = 0; i < mControlList.Count(); ++i) {
        if (ZControl* control = mControlList.GetAtChecked(i)) control->SetParameterStorage(inStorage);
    }
}

void ZGuiEditor::SyncParameters() {
    if (mControlList.Count() == 0 || !mParameterStorage) return;
    mParameterStorage->CopyValues(mCurrentValues);
    if (mCurrentValues.size() == mCachedValues.size() &&
        std::equal(mCurrentValues.begin(), mCurrentValues.end(), mCachedValues.begin()))
        return;  // a NaN never compares equal, so it is always passed on
    // With cached {0.2, 0.5} and current {0.2, 0.7, 0.1}, index 0 is skipped, index 1 differs and
    // index 2 lies past the cache, so the last two are passed on.
    for (size_t i = 0; i < mCurrentValues.size(); ++i) {
        if (i >= mCachedValues.size() || !(mCachedValues[i] == mCurrentValues[i]))
            SetParameterValue(int32_t(i), mCurrentValues[i]);
    }
    // SetParameterValue writes only to slots that exist, so this copy is what makes the cache
    // follow a change in the number of parameters.
    mCachedValues = mCurrentValues;
}

// ---- meters ----

void ZGuiEditor::UpdateMeters() {
    if (!mVuBuffer || mVuMeterList.Count() == 0) return;
    // Stepped once per call and not per channel, so the fade speed does not depend on the channel
    // count. Without a buffer or meters the fade stands still.
    StepMeterFade();
    const int32_t channels = mVuBuffer->GetChannelCount();
    for (int32_t c = 0; c < channels; ++c) {
        const float value = mVuBuffer->GetValue(c) * GetMeterGain();
        for (int32_t i = 0; i < mVuMeterList.Count(); ++i) {
            // A meter shows the channel whose number equals its tag.
            if (ZControl* meter = mVuMeterList.GetAtChecked(i)) meter->SetValueIfTag(c, value);
        }
    }
}

float ZGuiEditor::GetMeterGain() {
    return mMetersActive ? 1.0f : mMeterGain;
}

void ZGuiEditor::SetMeterActive(bool inActive) {
    if (inActive == mMetersActive) return;
    mMetersActive = inActive;
    // While closed only the flag changes, and no fade is started or reset.
    if (!IsOpen()) return;
    if (inActive)
        ResetMeterFade();
    else
        StartMeterFade();
}

void ZGuiEditor::StartMeterFade() {
    mMeterFading = true;
    mMeterTargetGain = 0.0f;
    mMeterGain = 1.0f;
}

// The gain of 0 does not show, because GetMeterGain answers 1 while the meters are active and
// StartMeterFade sets the gain to 1 before the next fade.
void ZGuiEditor::ResetMeterFade() {
    mMeterFading = false;
    mMeterTargetGain = 1.0f;
    mMeterGain = 0.0f;
}

// Moves the gain by a fixed share of the remaining distance. With a coefficient of 0.1, say, a
// gain of 1 and a target of 0 give a step of -0.1 and a gain just under 0.9. The steps shrink near
// the target, so the nudge covers the rest, and min or max stops it from going past.
void ZGuiEditor::StepMeterFade() {
    if (!mMeterFading) return;
    const float step = (mMeterTargetGain - mMeterGain) * wmq::gMeterSmoothingCoefficient;
    mMeterGain += step;
    if (step > 0.0f)
        mMeterGain = std::min(mMeterTargetGain, mMeterGain + kMeterFadeNudge);
    else
        mMeterGain = std::max(mMeterTargetGain, mMeterGain - kMeterFadeNudge);
}

// ---- broadcasts ----

namespace {

// Reads the count anew on each turn and skips null entries, so a call may remove controls while
// the walk runs.
template <class Call>
void ForEachControl(ZTemplatePaneCollection<ZControl>& inList, Call inCall) {
    for (int32_t i = 0; i < inList.Count(); ++i) {
        if (ZControl* control = inList.GetAtChecked(i)) inCall(control);
    }
}

}  // namespace

// Changes only what the controls show: unlike SetParameterValue it leaves the cache alone and does
// not make the next idle step cancel a modal pane.
void ZGuiEditor::SetControlValue(int32_t inTag, float inValue) {
    ForEachControl(mControlList, [&](ZControl* c) { c->SetValueIfTag(inTag, inValue); });
}

// This and the other broadcasts walk mControlList, so meters added through AddVuMeterToView are
// not reached.
void ZGuiEditor::ShowControls(int32_t inTag) {
    ForEachControl(mControlList, [&](ZControl* c) { c->ShowIfTag(inTag); });
}

void ZGuiEditor::HideControls(int32_t inTag) {
    ForEachControl(mControlList, [&](ZControl* c) { c->HideIfTag(inTag); });
}

void ZGuiEditor::SetControlsDirty(int32_t inTag, bool inDirty) {
    ForEachControl(mControlList, [&](ZControl* c) { c->SetDirtyIfTag(inTag, inDirty); });
}

void ZGuiEditor::SetControlsEnabled(int32_t inTag, bool inEnabled) {
    ForEachControl(mControlList, [&](ZControl* c) { c->SetEnabledIfTag(inTag, inEnabled); });
}

void ZGuiEditor::SetControlsMouseEnabled(int32_t inTag, bool inEnabled) {
    ForEachControl(mControlList, [&](ZControl* c) { c->SetMouseEnabledIfTag(inTag, inEnabled); });
}

void ZGuiEditor::SetKnobMode(int32_t inMode) {
    ForEachControl(mControlList, [&](ZControl* c) { c->SetKnobMode(inMode); });
}

void ZGuiEditor::SetSliderMode(int32_t inMode) {
    ForEachControl(mControlList, [&](ZControl* c) { c->SetSliderMode(inMode); });
}

int32_t ZGuiEditor::GetChannelSetting(int32_t& outSetting) {
    outSetting = mChannelSetting;
    return 0;
}

// ---- tooltip ----

void ZGuiEditor::CreateTooltip() {
    // Made on request and only once. Until then ShowTooltip and HideTooltip do nothing. Close
    // hides the tooltip but keeps it for the next opening.
    if (!mTooltip) mTooltip = new ZTooltip(this);
}

void ZGuiEditor::ShowTooltip(ZPane* inPane) {
    if (mTooltip) mTooltip->Show(inPane);
}

void ZGuiEditor::HideTooltip() {
    if (mTooltip) mTooltip->Hide();
}

// ---- tree ----

void ZGuiEditor::AddPaneToView(ZView* inSuperView, ZPane* inPane) {
    if (!inPane) {
        WMQ_ASSERT("inPane != 0L", kGuiEditorSource, __LINE__);
        return;
    }
    if (inSuperView)
        inSuperView->AddPane(inPane);
    else
        WMQ_ASSERT("inSuperView != 0L", kGuiEditorSource, __LINE__);
    // Owned either way, so a pane without a view is still deleted on close.
    mPaneList.Add(inPane);
}

// Besides joining the tree, the control gets the present storage, which may still be null, and
// this editor as its listener. A null view is reported, but the control is registered all the
// same.
void ZGuiEditor::AddControlToView(ZView* inView, ZControl* inControl) {
    if (!inControl) {
        WMQ_ASSERT("inControl != 0L", kGuiEditorSource, __LINE__);
        return;
    }
    AddPaneToView(inView, inControl);
    inControl->SetParameterStorage(mParameterStorage);
    inControl->AddListener(this);
    mControlList.Add(inControl);
}

void ZGuiEditor::AddControl(ZControl* inControl) {
    AddControlToView(mParentView, inControl);
}

void ZGuiEditor::AddViewToView(ZView* inSuperView, ZView* inView) {
    AddPaneToView(inSuperView, inView);
}

void ZGuiEditor::AddView(ZView* inView) {
    AddViewToView(mParentView, inView);
}

// Meters join neither mControlList nor the listeners and get no storage; their values come from
// UpdateMeters alone. The mouse is turned off because they only display.
void ZGuiEditor::AddVuMeterToView(ZView* inView, ZControl* inVuMeter) {
    if (!inVuMeter) {
        WMQ_ASSERT("inVuMeter != 0L", kGuiEditorSource, __LINE__);
        return;
    }
    AddPaneToView(inView, inVuMeter);
    inVuMeter->SetMouseEnabled(false);
    mVuMeterList.Add(inVuMeter);
}

void ZGuiEditor::AddVuMeter(ZControl* inVuMeter) {
    AddVuMeterToView(mParentView, inVuMeter);
}

// With inDelete false the pane leaves mPaneList undeleted, so the caller becomes responsible for
// it; its view is not touched here.
void ZGuiEditor::RemovePane(ZPane* inPane, bool inDelete) {
    if (!inPane) {
        WMQ_ASSERT("inPane != 0L", kGuiEditorSource, __LINE__);
        return;
    }
    // Out of the list and out of every role; a deleted pane also leaves its view.
    ForgetPane(inPane);
    if (inDelete) delete inPane;
}

void ZGuiEditor::RemoveControl(ZControl* inControl, bool inDelete) {
    if (!inControl) {
        WMQ_ASSERT("inControl != 0L", kGuiEditorSource, __LINE__);
        return;
    }
    // ForgetPane does not touch this list, so without this step a deleted control would leave a
    // dangling pointer for the next broadcast.
    mControlList.Remove(inControl, false);
    RemovePane(inControl, inDelete);
}

void ZGuiEditor::RemoveView(ZView* inView, bool inDelete) {
    RemovePane(inView, inDelete);
}

void ZGuiEditor::RemoveVuMeter(ZControl* inVuMeter, bool inDelete) {
    if (!inVuMeter) {
        WMQ_ASSERT("inVuMeter != 0L", kGuiEditorSource, __LINE__);
        return;
    }
    mVuMeterList.Remove(inVuMeter, false);
    RemovePane(inVuMeter, inDelete);
}

// Removes each reference the editor itself holds to the pane, but neither deletes it nor clears
// the control and meter lists; ForgetControl handles those. Forgetting the root view also makes
// IsOpen false.
void ZGuiEditor::ForgetPane(ZPane* inPane) {
    if (!inPane) return;
    if (mModalPane == inPane) mModalPane = nullptr;
    if (mCapturePane == inPane) mCapturePane = nullptr;
    if (mHoverPane == inPane) mHoverPane = nullptr;
    if (mFocusPane == inPane) mFocusPane = nullptr;
    if (mParentView == inPane) mParentView = nullptr;
    if (mTooltip && mTooltip->GetCurrentPane() == inPane) mTooltip->Hide();
    // More than one watch may hold the same pane, so the loop goes on after a match.
    for (ZPane** watch : mWatches) {
        if (*watch == inPane) *watch = nullptr;
    }
    mPaneList.Remove(inPane, false);
}

void ZGuiEditor::ForgetControl(ZControl* inControl) {
    mControlList.Remove(inControl, false);
    mVuMeterList.Remove(inControl, false);
}

// ---- bitmaps ----

ZBitmap* ZGuiEditor::GetBitmap(const char* inName) {
    if (!inName) {
        WMQ_ASSERT("inName != 0L", kGuiEditorSource, __LINE__);
        return nullptr;
    }
    if (ZBitmap* cached = mBitmapList.FindByName(inName)) return cached;
    if (!mEditorWrapper) {
        WMQ_ASSERT("mEditorWrapper != 0L", kGuiEditorSource, __LINE__);
        return nullptr;
    }
    ZBitmapImp* imp = mEditorWrapper->CreateBitmapImp(inName);
    // An image that could not be had is not cached: callers draw nothing for null, and the
    // next call tries again.
    if (!imp || imp->GetWidth() <= 0 || imp->GetHeight() <= 0) {
        // An image with no width or height has no owner yet and must be deleted here; for a null
        // pointer the delete does nothing.
        delete imp;
        WMQ_ASSERT("theBitmapImp != 0L", kGuiEditorSource, __LINE__);
        return nullptr;
    }
    ZBitmap* bitmap = new ZBitmap(imp);
    mBitmapList.Add(bitmap);
    return bitmap;
}
