// The level fader on the real device memory object: value and knob arithmetic, wheel, keys,
// the click modes, the Control reset, the Shift fine drag and the fader-link rule.
#include <QSignalSpy>
#include <QTemporaryDir>

#include <climits>
#include <memory>

#include "fader_controller.h"
#include "support.h"
#include "xhclient/elements.h"

using namespace xh::mixer;
using namespace xh::mixer::test;

namespace {

constexpr int kKnobHeight = 30;

// A device memory whose one element spans 0..1048575, more than 2^19 - 1: the fader's
// coarse formula. Only what binding and the range query use answers.
class WideMemory final : public xh::client::IXHQuorvel {
public:
    static constexpr int32_t kMax = 1048575;
    explicit WideMemory(int32_t max = kMax) : max_(max) {}
    HRESULT XH_COMCALL QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL Initialize() override { return S_OK; }
    HRESULT XH_COMCALL GetValue(uint16_t, uint16_t, int32_t* v, uint32_t) override {
        *v = 0;
        return S_OK;
    }
    HRESULT XH_COMCALL SetValue(uint16_t, uint16_t, int32_t, uint32_t, uint32_t, bool) override { return S_OK; }
    HRESULT XH_COMCALL GetElementInfo(uint16_t, int32_t* lo, int32_t* hi, int32_t* k) override {
        *lo = 0;
        *hi = max_;
        *k = 0;
        return S_OK;
    }
    HRESULT XH_COMCALL GetInitialValue(uint16_t, uint16_t, int32_t*, int32_t*) override { return E_FAIL; }
    HRESULT XH_COMCALL GetValueText(uint16_t, uint16_t, int32_t, char16_t** t) override {
        *t = nullptr;
        return E_FAIL;
    }
    HRESULT XH_COMCALL ParseValueText(uint16_t, uint16_t, const char16_t*, int32_t*) override { return E_FAIL; }
    HRESULT XH_COMCALL GetCurrentScene(void**, uint32_t*, bool) override { return E_FAIL; }
    HRESULT XH_COMCALL SetCurrentScene(const void*, uint32_t, uint32_t) override { return E_FAIL; }
    HRESULT XH_COMCALL GetMorphingTable(void**, uint32_t*) override { return E_FAIL; }
    HRESULT XH_COMCALL SetMorphingTable(const xh::client::MemoryRecord*) override { return E_FAIL; }
    HRESULT XH_COMCALL Reserved(uint32_t, uint32_t, uint32_t) override { return E_FAIL; }
    HRESULT XH_COMCALL AdviseValueObserver(uint16_t, uint16_t, xh::client::IMemObserver*) override { return S_OK; }
    HRESULT XH_COMCALL UnadviseValueObserver(uint16_t, uint16_t, xh::client::IMemObserver*) override { return S_OK; }
    HRESULT XH_COMCALL IsModified() override { return S_FALSE; }
    HRESULT XH_COMCALL IsChannelModified(uint16_t) override { return S_FALSE; }
    HRESULT XH_COMCALL Connect() override { return E_FAIL; }
    HRESULT XH_COMCALL Disconnect() override { return E_FAIL; }
    HRESULT XH_COMCALL IsConnected() override { return S_OK; }
    HRESULT XH_COMCALL ClearModified() override { return S_OK; }
    HRESULT XH_COMCALL LoadAll(const void*, uint32_t) override { return E_FAIL; }
    HRESULT XH_COMCALL WriteValueAllChannels(uint16_t, int32_t, bool) override { return E_FAIL; }
    HRESULT XH_COMCALL WriteValue(uint16_t, uint16_t, int32_t, bool) override { return E_FAIL; }
    HRESULT XH_COMCALL GetCurrentSceneEx(void**, uint32_t*, uint32_t) override { return E_FAIL; }
    HRESULT XH_COMCALL GetDefaultValue(uint16_t, uint16_t, int32_t*, uint32_t) override { return E_FAIL; }
    HRESULT XH_COMCALL SetValues(const xh::client::ValueRecord*, uint16_t) override { return E_FAIL; }
    HRESULT XH_COMCALL SetValueAndSend(uint16_t, uint16_t, int32_t, uint32_t, uint32_t) override { return E_FAIL; }
    HRESULT XH_COMCALL InsertEffect(uint32_t, uint32_t, uint8_t) override { return E_FAIL; }
    HRESULT XH_COMCALL RemoveEffect(uint32_t, uint32_t) override { return E_FAIL; }
    HRESULT XH_COMCALL CheckEffectResources(uint32_t, uint32_t) override { return E_FAIL; }

private:
    int32_t max_;
};

class Fader : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(200, 300);
        window->show();
        knobPath = writeGrid(dir, "knob.png", 1, 1, 20, kKnobHeight);
        takeWarnings();
    }
    void TearDown() override {
        window.reset();
        pass();
        EXPECT_EQ(memory.observers, 0);
        EXPECT_EQ(warnings(), "");
    }
    // The strips' fader: 163 pixels tall, so the travel is 163 - 30 = 133.
    FaderController* makeFader(int height = 163) {
        return new FaderController(window.get(), QRect(10, 5, 20, height), knobPath);
    }
    FaderController* boundFader(uint16_t channel = 1) {
        auto* fader = makeFader();
        fader->bind(xh::client::ChSendMixBus1Level, channel, &memory);
        pass();
        memory.clear();
        return fader;
    }
    // A point on the knob, whatever its offset.
    static QPoint onKnob(FaderController* f, int dy = 15) { return {5, f->knobOffset() + dy}; }

    RecordingMemory memory;
    std::unique_ptr<QWidget> window;
    QTemporaryDir dir;
    QString knobPath;
};

TEST_F(Fader, ValueAndOffsetArithmetic) {
    auto* f = makeFader();
    ASSERT_EQ(f->travel(), 133);
    // Unbound: range 0..127. Offset of v = position(127 - v); span 133 >= range 127:
    // p * (133 / 127) + (2p * (133 mod 127) + 127) / 254, i.e. p + (12p + 127) / 254.
    struct Case {
        int value, offset;
    } cases[] = {
        {127, 0},   // p 0
        {0, 133},   // p 127: 127 + (1524 + 127) / 254 = 127 + 6
        {103, 25},  // p 24: 24 + (288 + 127) / 254 = 24 + 1
        {64, 66},   // p 63: 63 + (756 + 127) / 254 = 63 + 3
        {-5, 133},  // mirrored above the maximum: the whole span
        {130, 0},   // mirrored below the minimum
        {INT_MIN, 133},  // far below: 127 - v saturates instead of wrapping to the top
        {INT_MAX, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(f->offsetOf(c.value), c.offset) << c.value;
    // Value at an offset: 127 - (2 * pos * 127 + 133) / 266 while range 127 < span 133.
    EXPECT_EQ(f->valueAt(25), 103);  // (6350 + 133) / 266 = 24
    EXPECT_EQ(f->valueAt(66), 64);   // (16764 + 133) / 266 = 63
    EXPECT_EQ(f->valueAt(0), 127);
    EXPECT_EQ(f->valueAt(-3), 127);
    EXPECT_EQ(f->valueAt(133), 0);
    EXPECT_EQ(f->valueAt(500), 0);
    EXPECT_EQ(f->clampValue(128), 127);
    EXPECT_EQ(f->clampValue(-1), 0);

    // Travel 50, shorter than the range: (2p * 50 + 127) / 254 and
    // pos * (127 / 50) + (2 * pos * (127 mod 50) + 50) / 100.
    auto* s = makeFader(80);
    ASSERT_EQ(s->travel(), 50);
    EXPECT_EQ(s->offsetOf(103), 9);  // p 24: 2527 / 254
    EXPECT_EQ(s->valueAt(9), 104);   // 127 - (18 + (486 + 50) / 100) = 127 - 23
    EXPECT_EQ(s->offsetOf(0), 50);

    // A knob taller than the control: offset 0 and the minimum everywhere.
    auto* t = makeFader(20);
    EXPECT_EQ(t->offsetOf(50), 0);
    EXPECT_EQ(t->valueFromPosition(10), 0);
    {
        Modifiers shift(Qt::ShiftModifier);
        QSignalSpy moved(t, &FaderController::valueChanged);
        press(t, {5, 5});
        move(t, {5, 5});
        move(t, {5, 1});
        release(t, {5, 1});
        EXPECT_EQ(moved.count(), 0) << "no fine drag without travel";
    }

    // An unbound fader moves its knob itself and announces every change once.
    QSignalSpy changed(f, &FaderController::valueChanged);
    f->setValue(103, false);
    f->setValue(103, false);
    EXPECT_EQ(f->knobOffset(), 25);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(Fader, WheelAndKeysStepThroughSetValue) {
    auto* f = boundFader();
    ASSERT_EQ(f->value(), 103);
    EXPECT_EQ(f->knobOffset(), 25);

    for (int i = 0; i < 3; ++i) wheel(f, 40);
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 104}}));
    wheel(f, -120);
    wheel(f, 60);
    wheel(f, -60);
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 104}, {xh::client::ChSendMixBus1Level, 1, 103}}));

    memory.clear();
    memory.deviceChange(xh::client::ChSendMixBus1Level, 1, 120);
    pass();
    key(f, Qt::Key_PageUp);
    key(f, Qt::Key_Left);
    key(f, Qt::Key_Right);
    key(f, Qt::Key_Down);
    key(f, Qt::Key_PageDown);
    key(f, Qt::Key_Up);
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 127},
                                                   {xh::client::ChSendMixBus1Level, 1, 126},
                                                   {xh::client::ChSendMixBus1Level, 1, 116},
                                                   {xh::client::ChSendMixBus1Level, 1, 117}}));
}

TEST_F(Fader, ControlClickWritesTheInitialValueAndTheKnobFollowsTheEcho) {
    auto* f = boundFader();
    memory.deviceChange(xh::client::ChSendMixBus1Level, 1, 50);
    pass();
    EXPECT_EQ(f->knobOffset(), 81);  // p 77: 77 + (924 + 127) / 254 = 77 + 4
    QSignalSpy changed(f, &FaderController::valueChanged);
    {
        Modifiers control(Qt::ControlModifier);
        press(f, onKnob(f));
        EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 103}}));
        EXPECT_EQ(f->knobOffset(), 81) << "a bound fader waits for the echo";
        // The drag ended with the reset: a move changes nothing.
        move(f, {5, 120});
        release(f, {5, 120});
    }
    pass();
    EXPECT_EQ(f->knobOffset(), 25);
    EXPECT_EQ(f->value(), 103);
    EXPECT_EQ(changed.count(), 1) << "the echo emits nothing";
    EXPECT_EQ(memory.writes().size(), 1u);
}

TEST_F(Fader, ClickModesOnTheTrack) {
    auto* f = boundFader();  // knob rows 25..54
    press(f, {5, 100});
    move(f, {5, 110});
    release(f, {5, 110});
    EXPECT_TRUE(memory.writes().empty()) << "mode 0 ignores a press on the track";

    f->clickMode = 1;
    // Centre on the pointer: jump to 100 - 15 = 85; 127 - (21590 + 133) / 266 = 127 - 81.
    press(f, {5, 100});
    pass();
    EXPECT_EQ(f->knobOffset(), 85);
    // The drag keeps the grab at the knob's centre: 110 - 15 = 95 -> 127 - 24263 / 266 = 36.
    move(f, {5, 110});
    release(f, {5, 110});
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 46}, {xh::client::ChSendMixBus1Level, 1, 36}}));
    pass();

    // A press on the knob drags from where it was grabbed, even in mode 1: offset 95 grabbed
    // 5 rows down, pointer at 50 -> offset 45 -> 127 - (11430 + 133) / 266 = 127 - 43.
    memory.clear();
    press(f, onKnob(f, 5));
    move(f, {5, 50});
    release(f, {5, 50});
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 84}}));
}

TEST_F(Fader, DoubleClicks) {
    auto* f = boundFader();
    QSignalSpy doubled(f, &FaderController::doubleClicked);
    press(f, onKnob(f));
    release(f, onKnob(f));
    doubleClick(f, onKnob(f));
    EXPECT_EQ(doubled.count(), 1);

    // Quick presses on the track in mode 1 keep jumping the knob.
    f->clickMode = 1;
    press(f, {5, 100});
    release(f, {5, 100});
    pass();
    doubleClick(f, {5, 100});
    EXPECT_EQ(doubled.count(), 1);
    memory.clear();
    // The double click was taken as a press: the drag goes on from it.
    move(f, {5, 110});
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 36}}));
}

TEST_F(Fader, ShiftDragMovesAtHalfSpeedAndWaitsAtTheTop) {
    auto* f = boundFader();  // 103 at offset 25
    Modifiers shift(Qt::ShiftModifier);
    // k = 127 / 133 * 0.5 = 0.47744 per row. Anchor: the press at row 40; the top row is
    // 40 - (127 - 103) / k = 40 - 50.27 -> -10.
    press(f, {5, 40});
    move(f, {5, 40});  // starts the fine drag, no change
    move(f, {5, 30});  // 103 + 10k = 107.77
    move(f, {5, 20});  // 112.55: the fraction is kept between moves
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 107}, {xh::client::ChSendMixBus1Level, 1, 112}}));
    memory.clear();
    move(f, {5, -20});  // 112.55 + 40k = 131.6 -> 127; the last row becomes the top row -10
    move(f, {5, -30});  // above the top row while pinned: refused
    move(f, {5, -5});   // back below it: 127 - 5k = 124.61
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 127}, {xh::client::ChSendMixBus1Level, 1, 124}}));
    release(f, {5, -5});

    // Releasing Shift ends the fine mode; the next Shift move starts again from its own row.
    memory.clear();
    pass();
    press(f, onKnob(f));
    move(f, {5, 60});
    key(f, Qt::Key_Shift, true);
    move(f, {5, 70});  // restarts: no change
    move(f, {5, 80});  // 124 - 10k = 119.2
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChSendMixBus1Level, 1, 119}}));
}

TEST_F(Fader, MovingAnUnlinkedInputFaderLinksItFirst) {
    memory.deviceChange(xh::client::ChFaderLinkOnf, 2, 0);
    auto* f = boundFader(2);
    QSignalSpy changed(f, &FaderController::valueChanged);
    key(f, Qt::Key_Up);
    EXPECT_EQ(memory.writes(), (std::vector<Write>{{xh::client::ChFaderLinkOnf, 2, 1}, {xh::client::ChSendMixBus1Level, 2, 104}}));
    pass();
    EXPECT_EQ(f->value(), 104);
    EXPECT_EQ(changed.count(), 1);
    // Linked now: the next step writes the level alone.
    key(f, Qt::Key_Up);
    EXPECT_EQ(memory.writes().back(), (Write{xh::client::ChSendMixBus1Level, 2, 105}));
    EXPECT_EQ(memory.writes().size(), 3u);
}

TEST_F(Fader, WideRangeUsesTheCoarseFormula) {
    WideMemory wide;
    auto* f = makeFader();
    f->bind(60, 0, &wide);
    pass();
    // Offset of max - 500000: ((500000 / 8192) * 133) / (1048575 / 8192) = (61 * 133) / 127.
    EXPECT_EQ(f->offsetOf(WideMemory::kMax - 500000), 63);
    // Where it differs from the rounded one: p 8191 -> (0 * 133) / 127 = 0 (rounded: 1);
    // p 1040000 -> (126 * 133) / 127 = 131 (rounded: 132).
    EXPECT_EQ(f->offsetOf(WideMemory::kMax - 8191), 0);
    EXPECT_EQ(f->offsetOf(WideMemory::kMax - 1040000), 131);
    // Value at 63: 63 * (1048575 / 133) + (2 * 63 * (1048575 mod 133) + 133) / 266
    //   = 63 * 7884 + (378 + 133) / 266 = 496692 + 1, mirrored.
    EXPECT_EQ(f->valueAt(63), WideMemory::kMax - 496693);
    EXPECT_EQ(f->offsetOf(0), 133);
    f->bind(60, 0, nullptr);
}

TEST_F(Fader, RangeWiderThanTheTravelRoundsToTheNearestPixel) {
    WideMemory wide(1000);
    auto* f = makeFader();
    f->bind(60, 0, &wide);
    pass();
    // Offsets (range 1000 > travel 133): p 5 -> (2 * 5 * 133 + 1000) / 2000 = 2330 / 2000 = 1;
    // p 500 -> (133000 + 1000) / 2000 = 67 (66.5 rounded up).
    EXPECT_EQ(f->offsetOf(1000 - 5), 1);
    EXPECT_EQ(f->offsetOf(1000 - 500), 67);
    // Values: 1000 = 7 * 133 + 69. At 1: 7 + (2 * 69 + 133) / 266 = 7 + 1 = 8;
    // at 66: 462 + (2 * 66 * 69 + 133) / 266 = 462 + 9241 / 266 = 462 + 34 = 496; mirrored.
    EXPECT_EQ(f->valueAt(1), 1000 - 8);
    EXPECT_EQ(f->valueAt(66), 1000 - 496);
    f->bind(60, 0, nullptr);
}

}  // namespace
