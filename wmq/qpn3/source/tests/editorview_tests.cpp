// The editor view and its control bridge on the headless kit platform, with the gain
// product's editor in a connected processor/controller pair.
#include <gtest/gtest.h>

#include <memory>

#include "adapter_fixture.h"
#include "edit_gestures.h"
#include "gaineditor.h"
#include "gainproduct.h"
#include "controls/zcontrol.h"
#include "gui/zguieditor.h"
#include "misc/tests/assert_capture.h"
#include "qpn3host/hostobjects.h"
#include "qpngui/lib/cdrawcontext.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"
#include "zqpn3controlwrapper.h"
#include "zqpn3editorviewfactory.h"
#include "zqpn3editorviewwrapper.h"
#include "zqpn3guibackend.h"
#include "zqpn3hostwindow.h"
#include "zqpn3messages.h"

namespace {

using namespace adaptertest;
using QPNGUI::CButtonState;
using QPNGUI::CPoint;
using QPNGUI::CRect;
using QPNGUI::KeyCode;
using qgain::GainEditor;
using wmqtest::AssertCapture;

// A plug frame that, like a host resizing its window, calls back into the view while it is
// asked, and records what the nested call answered.
class CallbackPlugFrame : public RecordingPlugFrame {
public:
    // Clears nestedView before calling back, so the nested call happens once per arming and a
    // resize asked from inside it takes the plain path instead of recursing. The base class then
    // records the outer request and gives its answer, so the nested answer is stored before the
    // outer call is logged.
    tresult XH_COMCALL resizeView(IPlugView* view, ViewRect* newSize) override {
        if (ZQpn3EditorViewWrapper* v = nestedView) {
            nestedView = nullptr;
            // The 1 x 1 rectangle differs from the size being asked, so a true answer here does
            // not depend on the two sizes matching.
            nested.push_back(v->beforeSizeChange(CRect(0, 0, 1, 1), CRect()));
        }
        return RecordingPlugFrame::resizeView(view, newSize);
    }
    // Armed by a test for a single callback and not owned. While it is null, the frame behaves
    // like its recording base.
    ZQpn3EditorViewWrapper* nestedView = nullptr;
    // One answer of beforeSizeChange for each nested call, in call order.
    std::vector<bool> nested;
};

// Holds one plug-in instance, one plug frame and at most one view, for which it owns a reference.
// A test that releases the view itself must set view to null and attached to false, or TearDown
// would call into an object that is gone. Globals set in SetUp (back end, view factory, gain
// editor) are withdrawn in TearDown, so tests do not see each other's settings.
class EditorViewTest : public ::testing::Test {
protected:
    // The back end and the view factory are in place before a test can ask the controller for a
    // view. The new plug frame starts with one reference, which TearDown gives back. One test
    // calls this and TearDown by hand for each of its cases, so both must be able to run several
    // times on the same fixture.
    void SetUp() override {
        ZQpn3SetGuiBackend(ZQpn3HeadlessGuiBackend());
        ZQpn3InstallEditorViews();
        qgain::UseGainEditor(GainEditor::kWidth, GainEditor::kHeight);
        plugin = std::make_unique<Instance>(0);
        plugFrame = new CallbackPlugFrame;
    }
    // The order matters: the view goes first, while the controller, processor and plug frame it
    // talks to still exist, then the plug-in, then the frame. The globals are reset last, when
    // nothing that could use them is left.
    void TearDown() override {
        if (view) {
            // removed() is owed only for a view that is still attached. After Close, or after an
            // open that failed, the reference alone is given back.
            if (attached) view->removed();
            view->release();
        }
        plugin.reset();
        plugFrame->release();
        qgain::NoGainEditor();
        ZQpn3ControllerWrapper::SetEditorViewFactory(nullptr);
        ZQpn3SetGuiBackend(nullptr);
    }

    // Creates and attaches the view; false when the frame did not open.
    bool Open() {
        // A view that exists already is attached again, which is how a test reopens an editor
        // after Close on the same view object.
        if (!view) {
            IPlugView* created = plugin->controller->createView("editor");
            if (!created) return false;
            view = dynamic_cast<ZQpn3EditorViewWrapper*>(created);
            // The plug frame is set before attaching, because the view asks it for a resize while
            // it opens.
            view->setFrame(plugFrame);
        }
        view->attached(&parentWindow, "HWND");
        // Success is read from the frame, not from the result of attached(): a view without a
        // frame did not open and is owed no removed().
        attached = view->getFrame() != nullptr;
        return attached;
    }
    // Detaches but keeps the view's reference, so Open can attach the same object again.
    void Close() {
        view->removed();
        attached = false;
    }
    // The cast holds because SetUp installs the gain editor for the views of this fixture. The
    // result is null once the view's editor has been taken away.
    GainEditor* editor() { return static_cast<GainEditor*>(view->GetGuiEditor()); }
    // The frame at the back of the platform's list. At least one must be open.
    QPNGUI::HeadlessFrame* window() { return platform.getFrames().back(); }
    QPNGUI::IPlatformFrameCallback* input() { return window()->getCallback(); }

    // Sets the window's own mouse state before sending the event, so code that asks the window for
    // the pointer during the event sees the same position and buttons. The press stays down until
    // Release.
    void Press(double x, double y, uint32_t buttons = CButtonState::kLButton) {
        window()->setMouse(CPoint(x, y), CButtonState(buttons));
        CPoint p(x, y);
        input()->platformOnMouseDown(p, CButtonState(buttons));
    }
    // The window already shows no button down while the event still names the button that went up.
    void Release(double x, double y, uint32_t buttons = CButtonState::kLButton) {
        window()->setMouse(CPoint(x, y), CButtonState(0));
        CPoint p(x, y);
        input()->platformOnMouseUp(p, CButtonState(buttons));
    }
    // Paints the window and answers the picture the editor drew.
    ZQpn3Picture Paint() {
        // Draws the whole window area through the frame's callback, as a platform paint would,
        // then fetches the picture kept for that window. A missing picture is a non-fatal failure,
        // since a fatal gtest assertion cannot be used in a function that returns a value.
        CRect size;
        window()->getSize(size);
        QPNGUI::HeadlessDrawContext context(size);
        input()->platformDrawRect(&context, size);
        ZQpn3Picture picture;
        EXPECT_TRUE(ZQpn3GetLastPicture(window(), picture));
        return picture;
    }
    // Packs a pixel as 0xRRGGBB and drops alpha. Pixels are four bytes wide and stored row by row:
    // in a picture 200 wide, point (60, 20) starts at byte (20 x 200 + 60) x 4 = 16240. The point
    // must lie inside the picture.
    static uint32_t Rgb(const ZQpn3Picture& p, int32_t x, int32_t y) {
        const uint8_t* px = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
        return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    }
    std::vector<std::string>& hostCalls() { return plugin->calls(); }

    // Declared first, so it is destroyed after the other members, which may still hold frames or
    // timers on it.
    QPNGUI::HeadlessPlatform platform;
    // Collects framework assertions as reports instead of letting them stop the run. A test that
    // expects none checks that the list is empty.
    AssertCapture asserts;
    std::unique_ptr<Instance> plugin;
    CallbackPlugFrame* plugFrame = nullptr;
    ZQpn3EditorViewWrapper* view = nullptr;
    // Whether removed() is still owed to the view. Kept apart from view, because a closed view is
    // still referenced.
    bool attached = false;
    int parentWindow = 0;
};

// Runs the full cycle twice on one view. Closing destroys the frame and the control bridge, but
// the editor object stays with the view, which is why editor() can still be asked after Close.
TEST_F(EditorViewTest, OpensDrawsClosesAndReopens) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(view->getIdleRate(), 30u);
    EXPECT_TRUE(view->isIdleTimerRunning());
    EXPECT_TRUE(editor()->IsOpen());
    EXPECT_EQ(view->getRect().getWidth(), GainEditor::kWidth);
    EXPECT_EQ(view->getRect().getHeight(), GainEditor::kHeight);

    ZQpn3Picture picture = Paint();
    ASSERT_EQ(picture.width, GainEditor::kWidth);
    ASSERT_EQ(picture.height, GainEditor::kHeight);
    EXPECT_EQ(Rgb(picture, 20, 20), 0xFF0000u);  // dial
    EXPECT_EQ(Rgb(picture, 60, 20), 0x0000FFu);  // button

    Close();
    EXPECT_FALSE(editor()->IsOpen());
    EXPECT_EQ(view->getFrame(), nullptr);
    EXPECT_EQ(view->GetControlWrapper(), nullptr);
    EXPECT_TRUE(platform.getFrames().empty());

    ASSERT_TRUE(Open());
    EXPECT_TRUE(editor()->IsOpen());
    EXPECT_EQ(platform.getFrames().size(), 1u);
    EXPECT_EQ(Rgb(Paint(), 20, 20), 0xFF0000u);
    // Covers the whole cycle: neither opening, painting, closing nor reopening raised a framework
    // assertion.
    EXPECT_TRUE(asserts.reports.empty());
}

TEST_F(EditorViewTest, OpenOnOpenViewAndFailedFrameLeaveNothingBuilt) {
    ASSERT_TRUE(Open());
    // A second open is refused and leaves the first frame alone: there is still exactly one
    // window.
    EXPECT_FALSE(view->open(&parentWindow, QPNGUI::PlatformType::kHWND));
    EXPECT_EQ(platform.getFrames().size(), 1u);
    Close();

    platform.setFailFrames(true);
    plugFrame->calls.clear();
    // Calls open directly, so attached stays false from Close and TearDown will not call removed()
    // on a view that never got a frame.
    EXPECT_FALSE(view->open(&parentWindow, QPNGUI::PlatformType::kHWND));
    EXPECT_EQ(view->getFrame(), nullptr);
    EXPECT_EQ(view->GetControlWrapper(), nullptr);
    EXPECT_FALSE(editor()->IsOpen());
    // Without a frame, a resize from the editor and the idle step do nothing.
    view->Resize(300, 200);
    // The idle rate is 30, so an advance of 60 covers two periods in which a timer left running
    // would have fired.
    platform.advance(60);
    EXPECT_TRUE(plugFrame->calls.empty());
}

TEST_F(EditorViewTest, ConnectsTheEditorToTheProcessorAndWithdrawsIt) {
    ASSERT_TRUE(Open());
    // Kept as a bare address. After the editor is withdrawn it is only looked up in the live
    // object list, not dereferenced.
    ZEditorLink* link = view->GetEditorLink();
    EXPECT_TRUE(ZLiveObjects::Contains(kZLiveEditorLink, link));
    EXPECT_EQ(plugin->processor->GetEditor(), link);
    EXPECT_TRUE(link->IsEditorOpen());
    // Taking the editor away from an open view must undo both registrations, the live object entry
    // and the processor's link. Otherwise the processor could send messages to an editor that is
    // gone.
    view->SetGuiEditor(nullptr);
    EXPECT_FALSE(ZLiveObjects::Contains(kZLiveEditorLink, link));
    EXPECT_EQ(plugin->processor->GetEditor(), nullptr);
    EXPECT_EQ(view->GetGuiEditor(), nullptr);
}

TEST_F(EditorViewTest, AViewReleasedWithoutRemovedLeavesNothingOnTheWindow) {
    ASSERT_TRUE(Open());
    ZEditorLink* link = view->GetEditorLink();
    ASSERT_EQ(platform.getFrames().size(), 1u);
    // Gives back the last reference with the frame still open, so the view's own destruction has
    // to close the window, stop its timers and disconnect from the processor and the controller.
    view->release();
    view = nullptr;
    attached = false;
    EXPECT_TRUE(platform.getFrames().empty());
    EXPECT_EQ(platform.getRunningTimerCount(), 0u);
    EXPECT_FALSE(ZLiveObjects::Contains(kZLiveEditorLink, link));
    EXPECT_EQ(plugin->processor->GetEditor(), nullptr);
    // The controller no longer counts it as the attached view: the processor's state goes
    // nowhere.
    EXPECT_EQ(plugin->controller->GetAttachedView(), nullptr);
    plugin->processor->setActive(false);
    EXPECT_FALSE(plugin->controller->IsProcessorActive());
}

// Walks the control list and answers the first control with this tag, skipping empty entries.
// Answers null when there is none, so callers check before using it.
ZControl* ControlOf(ZGuiEditor* editor, int32_t tag) {
    ZTemplatePaneCollection<ZControl>& controls = editor->GetControlList();
    for (int32_t i = 0; i < controls.Count(); ++i) {
        ZControl* control = controls.GetAtChecked(i);
        if (control && control->GetTag() == tag) return control;
    }
    return nullptr;
}

// Both views come from one controller and so share one processor. Each must withdraw its own link
// when it closes, not whichever link is current.
TEST_F(EditorViewTest, TwoEditorsOfOneEffectKeepTheirOwnLinks) {
    ASSERT_TRUE(Open());
    auto* second = dynamic_cast<ZQpn3EditorViewWrapper*>(plugin->controller->createView("editor"));
    ASSERT_NE(second, nullptr);
    second->setFrame(plugFrame);
    second->attached(&parentWindow, "HWND");
    ASSERT_NE(second->getFrame(), nullptr);
    EXPECT_EQ(plugin->processor->GetEditorCount(), 2u);

    // The first view closes and goes; a parameter change still reaches the second.
    view->removed();
    view->release();
    // The fixture takes over the second view's reference, so TearDown closes and releases it. The
    // attached flag is still true from the first view and now holds for this one.
    view = second;
    EXPECT_EQ(plugin->processor->GetEditorCount(), 1u);
    EXPECT_EQ(plugin->processor->GetEditor(), second->GetEditorLink());
    // Written straight into the storage, past the controller, so the second editor learns of it
    // only through the message sent next. The message carries the address of the parameter index.
    plugin->storage()->SetNormalizedValue(qgain::kGain, 0.75f);
    int32_t index = qgain::kGain;
    EXPECT_TRUE(plugin->processor->SendToEditor(kZEffectParameterRefresh, &index));
    ZControl* gain = ControlOf(second->GetGuiEditor(), qgain::kGain);
    ASSERT_NE(gain, nullptr);
    EXPECT_FLOAT_EQ(gain->GetValue(), 0.75f);
}

TEST_F(EditorViewTest, ButtonClickIsOneHostGestureAndProcessingGoesOn) {
    ASSERT_TRUE(Open());
    hostCalls().clear();
    Press(60, 20);
    // The press opens the gesture and sends the new value at once; the end is held back until the
    // release, so the host sees one undoable edit.
    EXPECT_EQ(hostCalls(), (std::vector<std::string>{"beginEdit 1", "performEdit 1 1"}));
    Release(60, 20);
    EXPECT_EQ(hostCalls(), (std::vector<std::string>{"beginEdit 1", "performEdit 1 1", "endEdit 1"}));
    EXPECT_TRUE(plugin->controller->GetGuiEdits().empty());

    ProcessBlock block(kSample32, 1, 1, 8);
    EXPECT_EQ(plugin->processor->process(&prepareBlock(block, 8, 0.5)), kResultOk);
    // The block runs in the core as usual after the edit: a finished gesture does not hold up
    // processing.
    EXPECT_EQ(plugin->core()->GetBlocks(), 1);
}

// A host's headless window, under its own type on every system: the frame binds to the
// record, through which the host clicks and paints the editor; removing the view clears the
// record, and the kit platform and back end in use before are in use again.
TEST_F(EditorViewTest, OpensOnAHostWindowOnEverySystem) {
    // Created here and not with Open, which attaches to another platform type. The attached flag
    // stays false, so this test calls removed() itself and TearDown only releases.
    view = dynamic_cast<ZQpn3EditorViewWrapper*>(plugin->controller->createView("editor"));
    ASSERT_NE(view, nullptr);
    view->setFrame(plugFrame);
    EXPECT_EQ(view->isPlatformTypeSupported(kZQpn3PlatformTypeHostWindow), kResultTrue);
    ZQpn3HostWindow host;
    view->attached(&host, kZQpn3PlatformTypeHostWindow);
    ASSERT_NE(host.frame, nullptr);
    ASSERT_TRUE(host.mouseDown && host.mouseUp && host.paint);
    hostCalls().clear();
    host.mouseDown(host.frame, 60, 20, CButtonState::kLButton);
    host.mouseUp(host.frame, 60, 20, CButtonState::kLButton);
    EXPECT_EQ(hostCalls(), (std::vector<std::string>{"beginEdit 1", "performEdit 1 1", "endEdit 1"}));
    int32_t width = 0, height = 0;
    // The host supplies the buffer and its size: four bytes for each pixel of the editor.
    std::vector<uint8_t> pixels(size_t(GainEditor::kWidth) * GainEditor::kHeight * 4);
    EXPECT_TRUE(host.paint(host.frame, pixels.data(), pixels.size(), &width, &height));
    EXPECT_EQ(width, GainEditor::kWidth);
    EXPECT_EQ(height, GainEditor::kHeight);
    view->removed();
    EXPECT_EQ(host.frame, nullptr);
    EXPECT_EQ(host.paint, nullptr);
    EXPECT_EQ(QPNGUI::getPlatformFactory(), &platform);
    EXPECT_EQ(ZQpn3GetGuiBackend(), ZQpn3HeadlessGuiBackend());
}

// A press opens the host's gesture; the host automates the parameter meanwhile; the editor
// goes (closed, or released without being removed) before the release: the host still gets
// the one endEdit, and nothing more once the timeout passes.
TEST_F(EditorViewTest, AGestureOpenWhenTheEditorGoesEndsOnce) {
    // Each pass ends by releasing the view, so the next Open creates a new one on the same plug-in
    // instance. Anything the first pass left open in the controller would show up in the second.
    for (const bool removedFirst : {true, false}) {
        SCOPED_TRACE(removedFirst ? "removed" : "released");
        ASSERT_TRUE(Open());
        hostCalls().clear();
        Press(60, 20);
        // Automation of the parameter while the button is held down must neither end the open
        // gesture nor begin another.
        plugin->controller->setParamNormalized(1, 0.0);
        plugin->controller->setParamNormalized(1, 1.0);
        if (removedFirst) Close();
        view->release();
        view = nullptr;
        attached = false;
        // Long enough for a timeout on the gesture to pass. One that had survived the editor would
        // end the edit a second time here.
        plugin->runLoop().advance(3000);
        // An empty answer means that begins and ends pair up. Together with the single beginEdit
        // counted next, this proves exactly one endEdit.
        EXPECT_EQ(edit_gestures::Unbalanced(hostCalls()), "");
        EXPECT_EQ(edit_gestures::Count(hostCalls(), "beginEdit 1"), 1);
        EXPECT_TRUE(plugin->controller->GetGuiEdits().empty());
    }
}

TEST_F(EditorViewTest, FindsParametersAndAsksForContextMenus) {
    ASSERT_TRUE(Open());
    // Set to 77 beforehand to show whether the call writes it: a hit overwrites it with 0, a miss
    // leaves it as it was.
    ParamID id = 77;
    EXPECT_EQ(view->findParameter(10, 10, id), kResultOk);
    EXPECT_EQ(id, 0u);
    id = 77;
    EXPECT_EQ(view->findParameter(150, 10, id), kResultFalse);  // untagged pane
    EXPECT_EQ(id, 77u);

    hostCalls().clear();
    Press(110, 10, CButtonState::kRButton);  // tag 1000
    Release(110, 10, CButtonState::kRButton);
    Press(10, 10, CButtonState::kRButton);  // tag 0
    Release(10, 10, CButtonState::kRButton);
    // A tag that is no parameter still gets a menu, created without a parameter id. Each popup
    // appears at the point of its press.
    EXPECT_EQ(hostCalls(),
              (std::vector<std::string>{"createContextMenu -", "popup 110 10", "createContextMenu 0", "popup 10 10"}));

    // A left click is no context click; with the Apple modifier it is one.
    QPNGUI::CControl* bridge = view->GetControlWrapper();
    EXPECT_EQ(view->controlModifierClicked(bridge, CButtonState(CButtonState::kLButton)), 0);
    hostCalls().clear();
    // The direct call below passes no position, so the menu appears where the window says the
    // mouse is: at 12, 30.
    window()->setMouse(CPoint(12, 30), CButtonState(0));
    EXPECT_EQ(view->controlModifierClicked(bridge, CButtonState(CButtonState::kLButton | CButtonState::kApple)), 1);
    EXPECT_EQ(hostCalls(), (std::vector<std::string>{"createContextMenu 0", "popup 12 30"}));
    Close();
    EXPECT_EQ(view->findParameter(10, 10, id), kResultFalse);
}

// The editor's size is set before opening, and fitting may change it while the frame is being
// built. Afterwards the frame, the bridge, the platform window and the rectangle reported to the
// host must all agree.
TEST_F(EditorViewTest, EditorThatGrowsWhileOpeningSizesFrameBridgeAndWindow) {
    struct Case {
        int32_t width, height;
        std::vector<std::string> resizes;
    };
    // Opening fits the editor to its panes (200 x 100); attached then reports the frame size.
    const Case cases[] = {
        {120, 60, {"resizeView 200 100", "resizeView 200 100"}},
        {200, 60, {"resizeView 200 100", "resizeView 200 100"}},  // only the height changes
        {200, 100, {"resizeView 200 100"}},
    };
    for (const Case& c : cases) {
        // Rebuilds the fixture for each case. gtest has already run SetUp once before the loop and
        // runs TearDown once after it, so the calls stay paired.
        TearDown();
        SetUp();
        // Must follow SetUp, which puts the default size back.
        qgain::UseGainEditor(c.width, c.height);
        // TearDown releases the view but does not clear the pointer. Without this line, Open would
        // attach the released object again.
        view = nullptr;
        ASSERT_TRUE(Open());
        EXPECT_EQ(plugFrame->calls, c.resizes) << c.width;
        EXPECT_EQ(view->getFrame()->getViewSize(), CRect(0, 0, 200, 100));
        EXPECT_EQ(view->GetControlWrapper()->getViewSize(), CRect(0, 0, 200, 100));
        CRect windowSize;
        window()->getSize(windowSize);
        EXPECT_EQ(windowSize.getWidth(), 200);
        EXPECT_EQ(windowSize.getHeight(), 100);
        EXPECT_EQ(view->getRect().getWidth(), 200);
        EXPECT_EQ(view->getRect().getHeight(), 100);
    }
}

TEST_F(EditorViewTest, NestedResizeAgreesAtOnce) {
    ASSERT_TRUE(Open());
    plugFrame->calls.clear();
    // Armed for one callback: the first resizeView that comes out of Resize asks the view back
    // while the outer request is still running.
    plugFrame->nestedView = view;
    view->Resize(240, 120);
    EXPECT_EQ(plugFrame->nested, (std::vector<bool>{true}));
    EXPECT_EQ(view->getFrame()->getViewSize(), CRect(0, 0, 240, 120));
    EXPECT_EQ(view->GetControlWrapper()->getViewSize(), CRect(0, 0, 240, 120));
    // Asked once by the frame's setSize, once for the frame's resulting size.
    EXPECT_EQ(plugFrame->calls, (std::vector<std::string>{"resizeView 240 120", "resizeView 240 120"}));

    // A plug frame that refuses makes beforeSizeChange answer false, and so does having no plug
    // frame at all.
    plugFrame->refuse = true;
    plugFrame->nestedView = nullptr;
    EXPECT_FALSE(view->beforeSizeChange(CRect(0, 0, 10, 10), CRect()));
    view->setFrame(nullptr);
    EXPECT_FALSE(view->beforeSizeChange(CRect(0, 0, 10, 10), CRect()));
}

TEST_F(EditorViewTest, ZoomDividesIdleMousePositionsAndCancelsTextField) {
    ASSERT_TRUE(Open());
    // Open the make-up field with a double click.
    for (int i = 0; i < 2; ++i) {
        Press(20, 80);
        Release(20, 80);
    }
    // The second press makes the double click that opens the text field, which then takes the
    // input as the modal pane.
    ASSERT_EQ(editor()->GetModalPane(), static_cast<ZPane*>(editor()->textField));
    hostCalls().clear();

    EXPECT_EQ(view->setContentScaleFactor(2.0f), kResultOk);
    EXPECT_EQ(view->getFrame()->getZoom(), 2.0);
    EXPECT_EQ(editor()->GetModalPane(), nullptr);
    EXPECT_TRUE(hostCalls().empty());  // the field's text was not taken

    // Window pixel (100, 40) at zoom 2 is editor point (50, 20).
    window()->setMouse(CPoint(100, 40), CButtonState(0));
    // One idle period: the idle step reads the window's mouse position and hands it to the editor.
    platform.advance(30);
    EXPECT_EQ(editor()->lastIdle, (ZPoint{50, 20}));
}

TEST_F(EditorViewTest, HeldKeysRepeatUntilReleased) {
    ASSERT_TRUE(Open());
    window()->setMouse(CPoint(150, 80), CButtonState(0));
    // A held key is known by its character, key code and modifiers. The first call is a press and
    // the second a repeat. With shift it counts as another key, and the release without shift
    // frees only the plain one, so the next plain press is a press again. The log shows character,
    // modifiers, then key code: character 13 comes out with code 12.
    view->onKeyDown(u'a', 0, 0);
    view->onKeyDown(u'a', 0, 0);
    view->onKeyDown(u'a', 0, 1);  // shift: another key
    view->onKeyUp(u'a', 0, 0);
    view->onKeyDown(u'a', 0, 0);
    view->onKeyDown(13, 0, 0);
    EXPECT_EQ(editor()->log, (std::vector<std::string>{"down 97 0 0", "repeat 97 0 0", "down 97 1 0", "up 97 0 0",
                                                       "down 97 0 0", "down 13 0 12"}));

    // A repeat the editor declines drops the key: the next press is a press again.
    editor()->log.clear();
    editor()->takeKeys = false;
    // The plain key is still held from the presses above, so the editor is offered a repeat.
    // Declining it makes the call answer false and forgets the key.
    EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
    editor()->takeKeys = true;
    view->onKeyDown(u'a', 0, 0);
    EXPECT_EQ(editor()->log, (std::vector<std::string>{"repeat 97 0 0", "down 97 0 0"}));
}

TEST_F(EditorViewTest, WheelDistancesAreWholeSteps) {
    ASSERT_TRUE(Open());
    // Between the controls: the editor's own handler gets every turn.
    window()->setMouse(CPoint(150, 50), CButtonState(0));
    // The fraction is cut towards zero: 0.7 gives 0 and -1.5 gives -1, where rounding would give 1
    // and -2. A turn cut to 0 still reaches the editor.
    view->onWheel(0.7f);
    view->onWheel(-1.5f);
    view->onWheel(2.0f);
    EXPECT_EQ(editor()->log, (std::vector<std::string>{"wheel 0", "wheel -1", "wheel 2"}));
    Close();
    EXPECT_EQ(view->onWheel(1.0f), kResultFalse);
}

TEST_F(EditorViewTest, MetersShowAfterIdleAndFadeWhenInactive) {
    ASSERT_TRUE(Open());
    plugin->controller->setParamNormalized(wmq::qpn3::kMeterIdBase + GainEditor::kMeterTag, 0.5);
    // Before the idle step the meter is still empty.
    EXPECT_EQ(Rgb(Paint(), 90, 99), 0x000000u);
    platform.advance(30);
    const ZQpn3Picture lit = Paint();
    // Half of 100 rows from the bottom: rows 50..99 are green, row 49 is not.
    EXPECT_EQ(Rgb(lit, 90, 50), 0x00FF00u);
    EXPECT_EQ(Rgb(lit, 90, 49), 0x000000u);

    const uint8_t inactive = 0;
    // Sent directly to the controller's connection point: a single zero byte marks the processor
    // as inactive.
    plugin->sendTo(plugin->controllerPoint(), "Active", &inactive, 1);
    EXPECT_FALSE(view->IsMeterActive());
    // Runs 400 idle periods, enough for the falling meter to reach exactly 0 and not just a small
    // remainder.
    platform.advance(30 * 400);
    EXPECT_EQ(editor()->meter->GetValue(), 0.0f);
    EXPECT_EQ(Rgb(Paint(), 90, 99), 0x000000u);
}

// Records the mouse calls the bridge makes ("down X Y BUTTONS MODIFIERS") and takes them
// while take is set.
class ScriptedEditor : public ZGuiEditor {
public:
    explicit ScriptedEditor(ZEditorWrapper* wrapper) : ZGuiEditor(wrapper) {}
    bool OnMouseDown(ZEvent*, const ZPoint& p, int32_t b, int32_t m, uint32_t) override { return Note("down", p, b, m); }
    bool OnMouseMove(ZEvent*, const ZPoint& p, int32_t b, int32_t m, uint32_t) override { return Note("move", p, b, m); }
    bool OnMouseUp(ZEvent*, const ZPoint& p, int32_t b, int32_t m, uint32_t) override { return Note("up", p, b, m); }
    void SetKnobMode(int32_t mode) override { log.push_back("knob " + std::to_string(mode)); }
    // The answer given by all three mouse handlers. Clearing it plays an editor that declines the
    // event.
    bool take = true;
    std::vector<std::string> log;

private:
    // Writes one log entry and answers take, so a declined call is logged just like a taken one.
    bool Note(const char* what, const ZPoint& p, int32_t b, int32_t m) {
        log.push_back(std::string(what) + " " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                      std::to_string(b) + " " + std::to_string(m));
        return take;
    }
};

TEST_F(EditorViewTest, BridgeConvertsMouseEventsAndEndsGesturesTheEditorDeclines) {
    ASSERT_TRUE(Open());
    ScriptedEditor scripted(view);
    // A second bridge beside the view's own, so the events below go to the scripted editor while
    // gestures still run through the view's controller.
    auto* bridge = new ZQpn3ControlWrapper(&scripted, CRect(0, 0, 200, 100), view, 0, nullptr);
    bridge->SetEditorWrapper(view);
    view->getFrame()->addView(bridge);
    plugin->controller->setKnobMode(kLinearMode);
    // The controller's list of running edits tells whether a gesture is open. openGesture starts
    // one on parameter 1 without a mouse event, so each check sees only what the bridge does with
    // it.
    const auto gestureOpen = [&] { return !plugin->controller->GetGuiEdits().empty(); };
    const auto openGesture = [&] { view->EditParameter(1, 1.0f); };

    // Middle button with control and alt: framework buttons 2, modifiers 2 | 4; points truncated.
    const uint32_t kit = CButtonState::kMButton | CButtonState::kControl | CButtonState::kAlt;
    CPoint where(10.9, 20.7);
    openGesture();
    EXPECT_EQ(bridge->onMouseDown(where, CButtonState(kit)), QPNGUI::kMouseEventHandled);
    EXPECT_TRUE(gestureOpen());  // a taken press leaves it open
    EXPECT_EQ(bridge->onMouseMoved(where, CButtonState(kit)), QPNGUI::kMouseEventHandled);
    EXPECT_TRUE(gestureOpen());
    // The press passes on the controller's knob mode before the mouse call; the move does not
    // repeat it.
    EXPECT_EQ(scripted.log, (std::vector<std::string>{"knob 2", "down 10 20 2 6", "move 10 20 2 6"}));

    scripted.take = false;
    // A declined move ends the gesture but is still reported to the kit as handled. A declined
    // press, below, also tells the kit to send no moves or release.
    EXPECT_EQ(bridge->onMouseMoved(where, CButtonState(kit)), QPNGUI::kMouseEventHandled);
    EXPECT_FALSE(gestureOpen());
    openGesture();
    EXPECT_EQ(bridge->onMouseDown(where, CButtonState(kit)), QPNGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FALSE(gestureOpen());

    // A release ends the gesture even when taken.
    scripted.take = true;
    openGesture();
    EXPECT_EQ(bridge->onMouseUp(where, CButtonState(kit)), QPNGUI::kMouseEventHandled);
    EXPECT_FALSE(gestureOpen());

    plugin->controller->setKnobMode(kCircularMode);
    // Takes the bridge out of the frame and gives up its reference while the scripted editor it
    // points to is still alive.
    view->getFrame()->removeView(bridge, true);
}

// Each row feeds a character and a virtual key through both conversions. A character of 0 leaves
// the virtual key to decide, and an expected code of 0 means that no named key results. Digits run
// in step: virtual key 24 is '0' with code 19, and 33 is '9' with 19 + 9 = 28.
TEST(ControlWrapperKeys, CharactersAndKeyCodes) {
    struct Row {
        int32_t character;
        uint8_t virt;
        // One byte wide, so a wider character keeps its low byte: 0x141 becomes 0x41.
        char expectCharacter;
        int32_t expectCode;
    };
    const Row rows[] = {
        {0, 1, 8, 1},        {0, 2, 9, 14},      {0, 3, 0, 2},       {0, 4, 13, 12},    {0, 6, 27, 6},
        {0, 7, 32, 13},      {0, 9, 0, 4},       {0, 10, 0, 8},      {0, 11, 0, 15},    {0, 14, 0, 18},
        {0, 15, 0, 11},      {0, 16, 0, 10},     {0, 19, 3, 5},      {0, 21, 0, 9},     {0, 22, 127, 3},
        {0, 23, 0, 7},       {0, 24, '0', 19},   {0, 33, '9', 28},   {0, 34, '*', 32},  {0, 35, '+', 30},
        {0, 36, ',', 35},    {0, 37, '-', 31},   {0, 38, '.', 34},   {0, 39, '/', 33},  {0, 40, 0, 36},
        {0, 51, 0, 47},      {0, 57, '=', 29},   {0, 5, 0, 0},       {0, 52, 0, 0},     {'a', 0, 'a', 0},
        // The control characters name the key whatever the virtual key.
        {13, 0, 13, 12},     {13, 40, 13, 12},   {3, 0, 3, 5},       {127, 0, 127, 3},  {0x141, 0, 0x41, 0},
        {8, 0, 8, 1},        {9, 0, 9, 14},      {27, 0, 27, 6},     {32, 0, 32, 13},   {32, 11, 32, 13},
        {0, 12, 0, 16},      {0, 13, 0, 17},     {0, 8, 0, 0},       {0, 17, 0, 0},     {0, 56, 0, 0},
    };
    for (const Row& r : rows) {
        KeyCode k;
        k.character = r.character;
        k.virt = r.virt;
        EXPECT_EQ(ZQpn3ControlWrapper::ConvertKeyCharacter(k), r.expectCharacter) << int(r.virt) << " " << r.character;
        EXPECT_EQ(ZQpn3ControlWrapper::ConvertKeyCode(k), r.expectCode) << int(r.virt) << " " << r.character;
    }
    // Kit modifier bits: 1 shift, 8 control, 2 alternate, 4 command.
    EXPECT_EQ(ZQpn3ControlWrapper::ConvertKeyModifiers(1 | 2 | 4 | 8), 15);
    EXPECT_EQ(ZQpn3ControlWrapper::ConvertKeyModifiers(8), 2);
    EXPECT_EQ(ZQpn3ControlWrapper::ConvertKeyModifiers(2), 4);
    // 0x100 here, and 0x400 in the modifier check below, add nothing to the result.
    EXPECT_EQ(ZQpn3ControlWrapper::ConvertButtons(0x2 | 0x8 | 0x100), 1 | 4);
    EXPECT_EQ(ZQpn3ControlWrapper::ConvertModifiers(0x10 | 0x80 | 0x400), 1 | 8);
    EXPECT_EQ(ZQpn3ControlWrapper::ConvertModifiers(0x20), 2);  // control
    EXPECT_EQ(ZQpn3ControlWrapper::ConvertModifiers(0x40), 4);  // alt
    EXPECT_EQ(ZQpn3ControlWrapper::ConvertButtons(0x4), 2);     // middle
}

TEST(ControlWrapperGeometry, OverlapsCountTouchingEdges) {
    AssertCapture asserts;
    // Built on its own, without editor, view or frame. The missing editor is reported once and
    // construction goes on, so the geometry can be tested alone.
    ZQpn3ControlWrapper bridge(nullptr, CRect(10, 10, 20, 20), nullptr, 0, nullptr);
    EXPECT_EQ(asserts.reports.size(), 1u);  // the missing editor
    EXPECT_TRUE(bridge.OverlapsRect(CRect(20, 20, 30, 30)));
    EXPECT_TRUE(bridge.OverlapsRect(CRect(0, 0, 10, 10)));
    // The bridge ends at 20, so a rectangle starting at 20 touches it and counts, while one
    // starting at 21 does not.
    EXPECT_FALSE(bridge.OverlapsRect(CRect(21, 10, 30, 20)));
    EXPECT_FALSE(bridge.OverlapsRect(CRect(10, 0, 20, 9)));   // above
    EXPECT_FALSE(bridge.OverlapsRect(CRect(0, 10, 9, 20)));   // left of it
    EXPECT_FALSE(bridge.OverlapsRect(CRect(10, 21, 20, 30)));  // below
    bridge.DrawGui(nullptr);  // nothing to draw on
}

}  // namespace
