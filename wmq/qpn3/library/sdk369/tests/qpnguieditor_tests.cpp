// The editor bridge between a host's plug-in view and a kit frame, on the headless kit
// platform: frame opening and view size, idle ticks, key, wheel and size events.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor_fixtures.h"
#include "qpn/qpnguieditor.h"
#include "qpn3host/hostobjects.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"

#ifdef _WIN32
#include "base/source/pluginfactory.h"
#include "qpngui/lib/platform/win32/win32support.h"
#endif

using namespace editortest;
using QPNGUI::CButtonState;
using QPNGUI::CPoint;
using QPNGUI::CRect;
using QPNGUI::KeyCode;

namespace {

// What the test frame saw; kept outside the frame, which close deletes.
struct FrameLog {
    std::vector<KeyCode> keysDown;
    std::vector<KeyCode> keysUp;
    int32_t keyAnswer = 1;
    struct Wheel {
        CPoint where;
        float distance;
        CButtonState buttons;
    };
    std::vector<Wheel> wheels;
    bool wheelAnswer = true;
    int idleRedraws = 0;
    std::vector<std::string> calls;
};

class RecordingFrame : public QPNGUI::CFrame {
public:
    RecordingFrame(const CRect& size, QPNGUI::QPNGUIEditorInterface* editor, FrameLog* log)
        : CFrame(size, editor), log(log) {}

    using CFrame::onWheel;
    int32_t onKeyDown(KeyCode& key) override {
        log->keysDown.push_back(key);
        return log->keyAnswer;
    }
    int32_t onKeyUp(KeyCode& key) override {
        log->keysUp.push_back(key);
        return log->keyAnswer;
    }
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override {
        log->wheels.push_back({where, distance, buttons});
        return log->wheelAnswer;
    }
    // The idle step of a dirty frame invalidates the whole frame.
    void invalid() override {
        ++log->idleRedraws;
        CFrame::invalid();
    }

private:
    FrameLog* log;
};

// A derived editor as the framework's: opens a headless frame of a given size.
class TestEditor : public QPNGUIEditor {
public:
    TestEditor(EditController* controller, double width, double height, FrameLog* log)
        : QPNGUIEditor(controller), width(width), height(height), log(log) {}

    bool open(void* parent, QPNGUI::PlatformType type) override {
        log->calls.push_back("open");
        if (failOpen) return false;
        auto* f = new RecordingFrame(CRect(0, 0, width, height), this, log);
        if (!f->open(parent, type)) {
            f->forget();
            return false;
        }
        frame = f;
        return true;
    }
    // Leaves the pointer as it is: the bridge must forget it itself.
    void close() override {
        log->calls.push_back(isIdleTimerRunning() ? "close (timer running)" : "close");
        if (frame) frame->close();
    }

    bool failOpen = false;

private:
    double width;
    double height;
    FrameLog* log;
};

class EditorBridge : public ::testing::Test {
protected:
    void SetUp() override {
        controller = new RecordingController;
        plugFrame = new qpn3host::RecordingPlugFrame;
        editor = new TestEditor(controller, 691, 250, &log);
        editor->setFrame(plugFrame);
    }
    void TearDown() override {
        // A host removes the view before its last release; the frame would stay open otherwise.
        if (editor && editor->isAttached()) editor->removed();
        if (editor) editor->release();
        plugFrame->release();
        controller->release();
    }

    void attach() { ASSERT_EQ(editor->attached(&window, "HWND"), kResultOk); }
    QPNGUI::HeadlessFrame* headless() const {
        return platform.getFrames().empty() ? nullptr : platform.getFrames().back();
    }
    // One tick's worth of time with the frame marked dirty.
    void tick(uint32_t ms) {
        if (editor->getFrame()) editor->getFrame()->setDirty(true);
        platform.advance(ms);
    }

    QPNGUI::HeadlessPlatform platform;
    FrameLog log;
    RecordingController* controller = nullptr;
    qpn3host::RecordingPlugFrame* plugFrame = nullptr;
    TestEditor* editor = nullptr;
    int window = 0;  // the host's parent window
};

TEST_F(EditorBridge, PlatformTypeOnlyExactlyHWND) {
    EXPECT_EQ(editor->isPlatformTypeSupported("HWND"), kResultTrue);
    for (const char* type : {"HWNDX", "hwnd", "HWN", "", "NSView", "X11EmbedWindowID"})
        EXPECT_EQ(editor->isPlatformTypeSupported(type), kInvalidArgument) << type;
    EXPECT_EQ(editor->isPlatformTypeSupported(nullptr), kInvalidArgument);
}

TEST_F(EditorBridge, AttachedSizesTheViewToTheFrameAndAsksTheHost) {
    attach();
    ASSERT_NE(editor->getFrame(), nullptr);
    ViewRect r;
    ASSERT_EQ(editor->getSize(&r), kResultOk);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 691);
    EXPECT_EQ(r.bottom, 250);
    EXPECT_EQ(plugFrame->calls, std::vector<std::string>{"resizeView 691 250"});
    EXPECT_EQ(plugFrame->lastView, static_cast<IPlugView*>(editor));
    EXPECT_EQ(plugFrame->lastSize.left, 0);
    EXPECT_EQ(plugFrame->lastSize.top, 0);
    EXPECT_TRUE(editor->isIdleTimerRunning());
    EXPECT_EQ(editor->getSystemWindow(), &window);
    ASSERT_NE(headless(), nullptr);
    EXPECT_EQ(headless()->getParent(), &window);
    // The kit's own default type, whatever text the host named.
    EXPECT_EQ(headless()->getParentType(), QPNGUI::PlatformType::kDefaultNative);
    EXPECT_EQ(controller->calls, std::vector<std::string>{"editorAttached"});
}

TEST_F(EditorBridge, FrameSizeIsTruncatedAndNoPlugFrameIsNoRequest) {
    auto* other = new TestEditor(nullptr, 300.9, 120.5, &log);
    ASSERT_EQ(other->attached(&window, "anything"), kResultOk);  // the type is not looked at
    ViewRect r;
    other->getSize(&r);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 120);
    EXPECT_TRUE(other->isIdleTimerRunning());
    other->removed();
    other->release();
    EXPECT_TRUE(plugFrame->calls.empty());

    // A frame wider than an int32 holds (a host's size taken over earlier) keeps the
    // rectangle at the int32 ends instead of an undefined conversion.
    auto* huge = new TestEditor(nullptr, 3e9, -3e9, &log);
    ASSERT_EQ(huge->attached(&window, "HWND"), kResultOk);
    huge->getSize(&r);
    EXPECT_EQ(r.right, INT32_MAX);
    EXPECT_EQ(r.bottom, INT32_MIN);
    huge->removed();
    huge->release();
}

TEST_F(EditorBridge, FailedOpenAnswersOkWithoutResizeTimerOrEvents) {
    ViewRect initial{0, 0, 40, 30};
    editor->onSize(&initial);
    editor->failOpen = true;
    attach();
    EXPECT_EQ(log.calls, std::vector<std::string>{"open"});
    EXPECT_TRUE(plugFrame->calls.empty());
    EXPECT_FALSE(editor->isIdleTimerRunning());
    EXPECT_EQ(platform.getRunningTimerCount(), 0u);
    EXPECT_EQ(controller->calls, std::vector<std::string>{"editorAttached"});

    EXPECT_EQ(editor->onKeyDown(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(editor->onKeyUp(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(editor->onWheel(1.f), kResultFalse);
    ViewRect size{0, 0, 500, 400};
    EXPECT_EQ(editor->onSize(&size), kResultOk);  // only stored
    ViewRect r;
    editor->getSize(&r);
    EXPECT_EQ(r.right, 500);
    EXPECT_TRUE(log.keysDown.empty());
}

TEST_F(EditorBridge, IdleTicksReachTheFrameUntilRemoved) {
    attach();
    tick(99);
    EXPECT_EQ(log.idleRedraws, 0);
    tick(1);  // 100 ms
    EXPECT_EQ(log.idleRedraws, 1);
    tick(100);
    EXPECT_EQ(log.idleRedraws, 2);

    ASSERT_EQ(editor->removed(), kResultOk);
    // The timer was stopped before close ran, and the frame is forgotten.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open", "close"}));
    EXPECT_FALSE(editor->isIdleTimerRunning());
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->getSystemWindow(), nullptr);
    platform.advance(1000);
    EXPECT_EQ(log.idleRedraws, 2);
    EXPECT_EQ(controller->calls, (std::vector<std::string>{"editorAttached", "editorRemoved"}));

    // Host events after removal never reach the closed frame.
    EXPECT_EQ(editor->onKeyDown(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(editor->onWheel(1.f), kResultFalse);
    ViewRect size{0, 0, 10, 10};
    EXPECT_EQ(editor->onSize(&size), kResultOk);
    EXPECT_TRUE(log.keysDown.empty());
    EXPECT_TRUE(log.wheels.empty());
    // A late tick is still answered, but there is nothing to redraw.
    EXPECT_EQ(editor->notify(nullptr, QPNGUI::CQPNGUITimer::kMsgTimer), QPNGUI::CBaseObject::kMessageNotified);
}

TEST_F(EditorBridge, IdleRateOfARunningAndAStoppedTimer) {
    editor->setIdleRate(30);  // stopped: only the period is taken
    EXPECT_FALSE(editor->isIdleTimerRunning());
    EXPECT_EQ(editor->getIdleRate(), 30u);
    editor->setIdleRate(100);

    attach();
    editor->setIdleRate(30);
    EXPECT_TRUE(editor->isIdleTimerRunning());
    EXPECT_EQ(editor->getIdleRate(), 30u);
    tick(29);
    EXPECT_EQ(log.idleRedraws, 0);
    tick(1);
    EXPECT_EQ(log.idleRedraws, 1);
    tick(30);
    EXPECT_EQ(log.idleRedraws, 2);
    editor->removed();
}

TEST_F(EditorBridge, NotifyHandlesOnlyTheKitsTimerMessageByIdentity) {
    attach();
    QPNGUI::CFrame* frame = editor->getFrame();
    frame->setDirty(true);
    // The same text at another address is not the kit's message.
    const std::string copy = QPNGUI::CQPNGUITimer::kMsgTimer;
    EXPECT_EQ(editor->notify(nullptr, copy.c_str()), QPNGUI::CBaseObject::kMessageUnknown);
    EXPECT_EQ(editor->notify(nullptr, "other"), QPNGUI::CBaseObject::kMessageUnknown);
    EXPECT_EQ(log.idleRedraws, 0);
    EXPECT_EQ(editor->notify(nullptr, QPNGUI::CQPNGUITimer::kMsgTimer), QPNGUI::CBaseObject::kMessageNotified);
    EXPECT_EQ(log.idleRedraws, 1);
    editor->removed();
}

TEST_F(EditorBridge, KeysAreTranslatedForTheFrame) {
    struct Case {
        char16 key;
        int16 keyCode;
        int16 modifiers;
        int32_t character;
        uint8_t virt;
        uint8_t modifier;
    };
    const Case cases[] = {
        {0, 130, 0, 50, 130, 0},         // 130 - 80 = 50, the digit 2
        {0, 128, 0, 48, 128, 0},         // 128 - 80 = 48, the digit 0
        {0, 127, 0, 0, 127, 0},          // below 128: no character
        {0, 207, 0, 127, 207, 0},        // 207 - 80 = 127, still one UTF-8 byte
        {0, 208, 0, 0, 208, 0},          // 208 - 80 = 128 takes two bytes
        {0, 7, 0, 32, 7, 0},             // space
        {0, 20, 0, 0, 20, 0},            // no character for other codes
        {0, 300, 0, 0, 44, 0},           // 300 - 80 = 220 takes two UTF-8 bytes; 300 & 0xFF = 44
        {u'a', 0, 0, 97, 0, 0},
        {u'\x7F', 0, 0, 127, 0, 0},      // the last one-byte character
        {u'\x80', 0, 0, 0, 0, 0},        // the first two-byte one
        {u'\u00E9', 20, 0, 0, 20, 0},    // two UTF-8 bytes: no character
        {u'\u20AC', 0, 0, 0, 0, 0},      // three bytes
        {u'x', 0, 0x1, 120, 0, 0x01},
        {u'x', 0, 0x2, 120, 0, 0x02},
        {u'x', 0, 0x4, 120, 0, 0x08},
        {u'x', 0, 0x8, 120, 0, 0x04},
        {u'x', 0, 0xF, 120, 0, 0x0F},
        {u'x', 0, 0x15, 120, 0, 0x09},   // 0x10 has no kit bit; 0x4 -> 0x8, 0x1 -> 0x1
    };
    attach();
    for (const Case& c : cases) {
        log.keysDown.clear();
        log.keysUp.clear();
        EXPECT_EQ(editor->onKeyDown(c.key, c.keyCode, c.modifiers), kResultTrue);
        EXPECT_EQ(editor->onKeyUp(c.key, c.keyCode, c.modifiers), kResultTrue);
        ASSERT_EQ(log.keysDown.size(), 1u);
        ASSERT_EQ(log.keysUp.size(), 1u);
        for (const KeyCode& k : {log.keysDown[0], log.keysUp[0]}) {
            SCOPED_TRACE(::testing::Message() << "key " << int(c.key) << " code " << c.keyCode << " mods "
                                              << c.modifiers);
            EXPECT_EQ(k.character, c.character);
            EXPECT_EQ(k.virt, c.virt);
            EXPECT_EQ(k.modifier, c.modifier);
        }
    }
    editor->removed();
}

TEST_F(EditorBridge, KeyAnswerFollowsTheFrame) {
    attach();
    for (int32_t answer : {-1, 0, 2}) {
        log.keyAnswer = answer;
        EXPECT_EQ(editor->onKeyDown(u'a', 0, 0), kResultFalse) << answer;
        EXPECT_EQ(editor->onKeyUp(u'a', 0, 0), kResultFalse) << answer;
    }
    log.keyAnswer = 1;
    EXPECT_EQ(editor->onKeyDown(u'a', 0, 0), kResultTrue);
    editor->removed();
}

TEST_F(EditorBridge, WheelCarriesTheMousePositionAndButtons) {
    attach();
    headless()->setMouse(CPoint(12, 34), CButtonState(CButtonState::kLButton | CButtonState::kShift));
    EXPECT_EQ(editor->onWheel(2.5f), kResultTrue);
    ASSERT_EQ(log.wheels.size(), 1u);
    EXPECT_EQ(log.wheels[0].where, CPoint(12, 34));
    EXPECT_EQ(log.wheels[0].distance, 2.5f);
    EXPECT_EQ(log.wheels[0].buttons, CButtonState(CButtonState::kLButton | CButtonState::kShift));

    // No mouse position from the window: the point stays (0, 0).
    headless()->setNoMouse();
    log.wheelAnswer = false;
    EXPECT_EQ(editor->onWheel(-1.f), kResultFalse);
    ASSERT_EQ(log.wheels.size(), 2u);
    EXPECT_EQ(log.wheels[1].where, CPoint(0, 0));
    editor->removed();
}

TEST_F(EditorBridge, SizeChangesResizeTheFrame) {
    attach();
    ViewRect size{10, 20, 410, 320};
    EXPECT_EQ(editor->onSize(&size), kResultOk);
    const CRect frameSize = editor->getFrame()->getViewSize();
    EXPECT_EQ(frameSize.getWidth(), 400);  // 410 - 10
    EXPECT_EQ(frameSize.getHeight(), 300);  // 320 - 20
    ViewRect r;
    editor->getSize(&r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 320);

    // A null rectangle changes nothing.
    EXPECT_EQ(editor->onSize(nullptr), kResultOk);
    EXPECT_EQ(editor->getFrame()->getViewSize().getWidth(), 400);
    editor->getSize(&r);
    EXPECT_EQ(r.right, 410);

    // Corners further apart than an int32 holds: 2147483647 - (-2147483648) = 4294967295,
    // 5 - 105 = -100; the sizes are taken as doubles, not wrapped.
    ViewRect wide{INT32_MIN, 105, INT32_MAX, 5};
    EXPECT_EQ(editor->onSize(&wide), kResultOk);
    EXPECT_EQ(editor->getFrame()->getViewSize().getWidth(), 4294967295.0);
    EXPECT_EQ(editor->getFrame()->getViewSize().getHeight(), -100.0);
    editor->removed();
}

TEST_F(EditorBridge, KnobModeEditsAndTheFrameFace) {
    const KnobMode saved = EditController::getHostKnobMode();
    struct Case {
        KnobMode host;
        int32_t kit;
    };
    for (const Case& c : {Case{kCircularMode, 0}, Case{kRelativCircularMode, 1}, Case{kLinearMode, 2}, Case{3, 0},
                          Case{-1, 0}}) {
        controller->setKnobMode(c.host);
        EXPECT_EQ(editor->getKnobMode(), c.kit) << c.host;
    }
    controller->setKnobMode(saved);

    editor->beginEdit(7);
    editor->endEdit(7);
    EXPECT_EQ(controller->calls, (std::vector<std::string>{"beginEdit 7", "endEdit 7"}));
    EXPECT_TRUE(editor->beforeSizeChange(CRect(0, 0, 1, 1), CRect(0, 0, 2, 2)));
    EXPECT_EQ(editor->getFrame(), nullptr);

    auto* alone = new TestEditor(nullptr, 10, 10, &log);
    alone->beginEdit(1);  // no controller: nothing
    alone->endEdit(1);
    alone->release();
}

TEST_F(EditorBridge, KitCountIsTheViewsCount) {
    QPNGUI::CBaseObject* kitFace = editor;
    kitFace->remember();
    EXPECT_EQ(editor->getRefCount(), 2);
    EXPECT_EQ(kitFace->getNbReference(), 2);
    kitFace->forget();
    EXPECT_EQ(editor->getRefCount(), 1);
    EXPECT_STREQ(editor->isA(), "QPNGUIEditor");
    EXPECT_TRUE(editor->isTypeOf("CPluginView", true));
    EXPECT_TRUE(editor->isTypeOf("FObject", true));
    EXPECT_FALSE(editor->isTypeOf("CPluginView", false));
    void* obj = nullptr;
    ASSERT_EQ(editor->queryInterface(IPlugView::iid.toTUID(), &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IPlugView*>(editor));
    editor->release();

    // The last reference, through the kit face: the timer goes, then the controller hears.
    attach();
    editor->removed();
    kitFace->forget();
    editor = nullptr;
    EXPECT_EQ(platform.getRunningTimerCount(), 0u);
    EXPECT_EQ(controller->calls.back(), "editorDestroyed");
    EXPECT_EQ(controller->getRefCount(), 1);
}

TEST_F(EditorBridge, ReleaseWithoutRemovedClosesTheFrame) {
    attach();
    ASSERT_NE(editor->getFrame(), nullptr);
    EXPECT_EQ(platform.getRunningTimerCount(), 1u);
    // An extra reference going changes nothing.
    editor->addRef();
    editor->release();
    EXPECT_NE(editor->getFrame(), nullptr);
    EXPECT_EQ(log.calls, std::vector<std::string>{"open"});

    // The last one: the timer stops, then the frame closes, then the controller hears that
    // the view was removed (so it forgets it) and destroyed.
    editor->release();
    editor = nullptr;
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(platform.getRunningTimerCount(), 0u);
    EXPECT_EQ(controller->calls, (std::vector<std::string>{"editorAttached", "editorRemoved", "editorDestroyed"}));
}

TEST_F(EditorBridge, ReleaseOfAViewAttachedWithoutAFrameTellsTheControllerItWasRemoved) {
    editor->failOpen = true;
    attach();
    ASSERT_EQ(editor->getFrame(), nullptr);
    editor->release();
    editor = nullptr;
    EXPECT_EQ(controller->calls, (std::vector<std::string>{"editorAttached", "editorRemoved", "editorDestroyed"}));
}

#ifdef _WIN32
TEST_F(EditorBridge, ConstructionHandsTheModuleInstanceToTheKit) {
    void* const saved = Kestrafin::hInstance;
    HMODULE module = GetModuleHandleW(L"kernel32.dll");
    Kestrafin::hInstance = module;
    auto* other = new TestEditor(nullptr, 10, 10, &log);
    EXPECT_EQ(QPNGUI::GetInstance(), module);
    other->release();
    Kestrafin::hInstance = saved;
    QPNGUI::setInstance(nullptr);
}
#endif

}  // namespace
