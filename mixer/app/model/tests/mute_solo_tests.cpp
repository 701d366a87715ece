// Mute and solo on the real device memory object, driven through bound mute and solo buttons
// as the strips wire them: the button's toggled signal calls MuteSolo before its own write.
#include <QTemporaryDir>

#include <memory>

#include "buttons.h"
#include "mute_solo.h"
#include "setup_data.h"
#include "support.h"
#include "xhclient/elements.h"

using namespace xh::mixer;
using namespace xh::mixer::test;

namespace {

constexpr uint16_t kAll = 0xFFFF;

class MuteSoloTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(200, 100);
        window->show();
        buttonPath = writeGrid(dir, "button.png", 1, 2, 10, 10);
        muteSolo = std::make_unique<MuteSolo>(&setup, &memory);
        takeWarnings();
    }
    void TearDown() override {
        window.reset();
        pass();
        EXPECT_EQ(warnings(), "");
    }
    static uint16_t soloElement(int c) { return c < 4 ? xh::client::ChSendMixBus1SoloOnf : xh::client::DawSendMixBus1SoloOnf; }
    static uint16_t onElement(int c) { return c < 4 ? xh::client::ChSendMixBus1Onf : xh::client::DawSendMixBus1Onf; }
    static uint16_t channelOf(int c) { return c < 4 ? uint16_t(c) : 0; }

    ToggleButtonController* soloButton(int column) {
        auto* b = makeButton(column, 0);
        b->bind(soloElement(column), channelOf(column), &memory);
        QObject::connect(b, &ToggleButtonController::toggled, b, [this, b, column](bool solo) {
            muteSolo->soloClicked(column, solo, b);
        });
        return b;
    }
    // Inverted: checked means muted, the on element 0.
    ToggleButtonController* muteButton(int column) {
        auto* b = makeButton(column, 20);
        b->setInverted(true);
        b->bind(onElement(column), channelOf(column), &memory);
        QObject::connect(b, &ToggleButtonController::toggled, b,
                         [this, column](bool muted) { muteSolo->muteClicked(column, !muted); });
        return b;
    }
    ToggleButtonController* makeButton(int column, int y) {
        auto* b = new SimpleToggleButtonController(window.get(), QPoint(column * 12, y), buttonPath,
                                                   false);
        b->show();
        return b;
    }
    void click(ToggleButtonController* b) {
        pass();  // the button shows the device state first
        memory.clear();
        press(b, {2, 2});
        pass();
    }
    // On elements of the six columns.
    std::vector<int> ons() {
        std::vector<int> v;
        for (int c = 0; c < 6; ++c) v.push_back(memory.read(onElement(c), channelOf(c)));
        return v;
    }
    std::vector<int> solos() {
        std::vector<int> v;
        for (int c = 0; c < 6; ++c) v.push_back(memory.read(soloElement(c), channelOf(c)));
        return v;
    }
    std::vector<int> remembered() {
        std::vector<int> v;
        for (int c = 0; c < 6; ++c) v.push_back(muteSolo->remembered(c));
        return v;
    }

    RecordingMemory memory;
    SetupData setup;
    std::unique_ptr<MuteSolo> muteSolo;
    std::unique_ptr<QWidget> window;
    QTemporaryDir dir;
    QString buttonPath;
};

using Writes = std::vector<Write>;
const std::vector<int> kNone(6, -1);

TEST_F(MuteSoloTest, SoloMutesTheOthersAndUnsoloBringsThemBack) {
    memory.deviceChange(xh::client::ChSendMixBus1Onf, 1, 0);  // input 2 off
    auto* solo1 = soloButton(0);
    click(solo1);
    // One write for both workstation columns; nothing for input 2; the button's own write last.
    EXPECT_EQ(memory.writes(), (Writes{{xh::client::ChSendMixBus1Onf, 2, 0}, {xh::client::ChSendMixBus1Onf, 3, 0}, {xh::client::DawSendMixBus1Onf, 0, 0}, {xh::client::ChSendMixBus1SoloOnf, 0, 1}}));
    EXPECT_EQ(remembered(), (std::vector<int>{1, 0, 1, 1, 1, 1}));

    click(solo1);
    EXPECT_EQ(memory.writes(), (Writes{{xh::client::DawSendMixBus1Onf, 0, 1}, {xh::client::ChSendMixBus1Onf, 3, 1}, {xh::client::ChSendMixBus1Onf, 2, 1}, {xh::client::ChSendMixBus1SoloOnf, 0, 0}}));
    EXPECT_EQ(ons(), (std::vector<int>{1, 0, 1, 1, 1, 1}));
    EXPECT_EQ(remembered(), kNone);
}

TEST_F(MuteSoloTest, UnsoloingOneOfTwoMutesItAndKeepsTheOther) {
    auto* solo1 = soloButton(0);
    auto* solo3 = soloButton(2);
    click(solo1);
    click(solo3);
    EXPECT_EQ(memory.writes(), (Writes{{xh::client::ChSendMixBus1Onf, 2, 1}, {xh::client::ChSendMixBus1SoloOnf, 2, 1}})) << "joins, switched on";
    click(solo1);
    EXPECT_EQ(memory.writes(), (Writes{{xh::client::ChSendMixBus1Onf, 0, 0}, {xh::client::ChSendMixBus1SoloOnf, 0, 0}}));
    EXPECT_EQ(solos(), (std::vector<int>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(ons(), (std::vector<int>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(remembered(), (std::vector<int>(6, 1))) << "still soloing";

    // Un-soloing the last one restores everything captured at the first solo.
    click(solo3);
    EXPECT_EQ(ons(), (std::vector<int>(6, 1)));
    EXPECT_EQ(remembered(), kNone);
}

TEST_F(MuteSoloTest, LinkedPartnerIsLeftAlone) {
    for (uint16_t ch : {0, 1}) memory.deviceChange(xh::client::ChPairOnf, ch, 1);
    ASSERT_TRUE(muteSolo->isLinked(0));
    EXPECT_EQ(muteSolo->partner(0), 1);
    EXPECT_EQ(muteSolo->partner(1), 0);
    EXPECT_EQ(muteSolo->partner(2), -1);
    EXPECT_EQ(muteSolo->partner(5), 4) << "the workstation columns are always a pair";
    auto* solo1 = soloButton(0);
    click(solo1);
    for (const Write& w : memory.writes()) EXPECT_NE(w.channel, 1) << w;
    EXPECT_EQ(ons()[1], 1);

    // Muting without a solo forgets the column and its partner only.
    click(solo1);
    ASSERT_TRUE(muteSolo->loadMemory("\x01\x01\x01\x00\x01\x01", 6));
    click(muteButton(1));
    EXPECT_EQ(remembered(), (std::vector<int>{-1, -1, 1, 0, 1, 1}));
    EXPECT_EQ(memory.writes(), (Writes{{xh::client::ChSendMixBus1Onf, 1, 0}}));
}

TEST_F(MuteSoloTest, UnmutingDuringASoloJoinsIt) {
    click(soloButton(0));
    auto* mute4 = muteButton(3);
    pass();
    ASSERT_TRUE(mute4->isChecked()) << "muted by the solo";
    click(mute4);
    EXPECT_EQ(memory.writes(), (Writes{{xh::client::ChSendMixBus1SoloOnf, 3, 1}, {xh::client::ChSendMixBus1Onf, 3, 1}}));

    // Muting one of two soloed inputs takes it out of the group only.
    click(mute4);
    EXPECT_EQ(memory.writes(), (Writes{{xh::client::ChSendMixBus1SoloOnf, 3, 0}, {xh::client::ChSendMixBus1Onf, 3, 0}}));
    // Muting the only soloed input ends the solo and brings the others back.
    click(muteButton(0));
    EXPECT_EQ(solos(), (std::vector<int>(6, 0)));
    EXPECT_EQ(ons(), (std::vector<int>{0, 1, 1, 1, 1, 1}));
}

TEST_F(MuteSoloTest, ShiftControlMuteClearsEveryoneAndMutesAll) {
    click(soloButton(0));
    auto* mute1 = muteButton(0);
    Modifiers both(Qt::ShiftModifier | Qt::ControlModifier);
    click(mute1);
    EXPECT_EQ(memory.writes(), (Writes{{xh::client::ChSendMixBus1SoloOnf, kAll, 0}, {xh::client::DawSendMixBus1SoloOnf, 0, 0}, {xh::client::ChSendMixBus1Onf, kAll, 0},
                                       {xh::client::DawSendMixBus1Onf, 0, 0}, {xh::client::ChSendMixBus1Onf, 0, 0}}));
    EXPECT_EQ(solos(), (std::vector<int>(6, 0)));
    EXPECT_EQ(ons(), (std::vector<int>(6, 0)));
    EXPECT_EQ(remembered(), kNone);

    // And back on: no solo active, so only the on elements.
    click(mute1);
    EXPECT_EQ(memory.writes(), (Writes{{xh::client::ChSendMixBus1Onf, kAll, 1}, {xh::client::DawSendMixBus1Onf, 0, 1}, {xh::client::ChSendMixBus1Onf, 0, 1}}));
}

TEST_F(MuteSoloTest, ShiftControlUnmuteDuringASoloSolosEveryone) {
    click(soloButton(0));
    auto* mute3 = muteButton(2);
    pass();
    ASSERT_TRUE(mute3->isChecked()) << "muted by the solo";
    Modifiers both(Qt::ShiftModifier | Qt::ControlModifier);
    click(mute3);
    // Solos first, one write for all inputs, then the on switches; the button's own write last.
    EXPECT_EQ(memory.writes(), (Writes{{xh::client::ChSendMixBus1SoloOnf, kAll, 1}, {xh::client::DawSendMixBus1SoloOnf, 0, 1}, {xh::client::ChSendMixBus1Onf, kAll, 1},
                                       {xh::client::DawSendMixBus1Onf, 0, 1}, {xh::client::ChSendMixBus1Onf, 2, 1}}));
    EXPECT_EQ(solos(), (std::vector<int>(6, 1)));
}

// Alt on a mute button acts on mix 0 only where the device's switch is not yet what the
// click asks for.
TEST_F(MuteSoloTest, AltMuteActsOnlyWhereTheSwitchDiffers) {
    click(soloButton(0));
    click(soloButton(2));  // inputs 1 and 3 soloed
    Modifiers alt(Qt::AltModifier);
    const struct {
        int onBefore;  // input 3's on switch
        bool on;       // what the click asks for
        Writes writes;
    } cases[] = {
        {0, false, {}},                 // already off: nothing
        {1, false, {{xh::client::ChSendMixBus1SoloOnf, 2, 0}}},    // one of two soloed: leaves the group
        {1, true, {}},                  // already on: nothing
        {0, true, {{xh::client::ChSendMixBus1SoloOnf, 2, 1}}},     // joins the solo again
    };
    for (const auto& c : cases) {
        memory.deviceChange(xh::client::ChSendMixBus1Onf, 2, c.onBefore);
        memory.clear();
        muteSolo->muteClicked(2, c.on);
        EXPECT_EQ(memory.writes(), c.writes) << c.onBefore << " " << c.on;
    }
}

TEST_F(MuteSoloTest, ShiftControlSoloSolosAllAndBack) {
    memory.deviceChange(xh::client::ChSendMixBus1Onf, 2, 0);
    auto* solo2 = soloButton(1);
    {
        Modifiers both(Qt::ShiftModifier | Qt::ControlModifier);
        click(solo2);
        EXPECT_EQ(memory.writes(), (Writes{{xh::client::ChSendMixBus1Onf, kAll, 1}, {xh::client::DawSendMixBus1Onf, 0, 1}, {xh::client::ChSendMixBus1SoloOnf, kAll, 1},
                                           {xh::client::DawSendMixBus1SoloOnf, 0, 1}, {xh::client::ChSendMixBus1SoloOnf, 1, 1}}));
        EXPECT_EQ(remembered(), (std::vector<int>{1, 1, 0, 1, 1, 1}));
        click(solo2);
    }
    EXPECT_EQ(ons(), (std::vector<int>{1, 1, 0, 1, 1, 1}));
    EXPECT_EQ(solos(), (std::vector<int>(6, 0)));
}

TEST_F(MuteSoloTest, ControlAltClearsEverySoloAndLeavesTheButtonOff) {
    memory.deviceChange(xh::client::DawSendMixBus1Onf, 0, 0);
    click(soloButton(0));
    click(soloButton(2));
    auto* solo4 = soloButton(3);
    Modifiers controlAlt(Qt::ControlModifier | Qt::AltModifier);
    click(solo4);
    EXPECT_FALSE(solo4->isChecked());
    // Solos off in column order, remembered states back from column 5 down, the button's 0.
    EXPECT_EQ(memory.writes(), (Writes{{xh::client::ChSendMixBus1SoloOnf, 0, 0}, {xh::client::ChSendMixBus1SoloOnf, 2, 0}, {xh::client::ChSendMixBus1Onf, 3, 1}, {xh::client::ChSendMixBus1Onf, 1, 1},
                                       {xh::client::ChSendMixBus1SoloOnf, 3, 0}}));
    EXPECT_EQ(ons(), (std::vector<int>{1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(remembered(), kNone);
}

TEST_F(MuteSoloTest, SceneRecall) {
    // Two inputs soloed in the recalled scene: exactly those end on.
    memory.deviceChange(xh::client::ChSendMixBus1SoloOnf, 1, 1);
    memory.deviceChange(xh::client::ChSendMixBus1SoloOnf, 3, 1);
    muteSolo->slotSceneRecall();
    EXPECT_EQ(memory.writes(), (Writes{{xh::client::ChSendMixBus1Onf, 0, 0}, {xh::client::ChSendMixBus1Onf, 2, 0}, {xh::client::DawSendMixBus1Onf, 0, 0}}));
    EXPECT_EQ(ons(), (std::vector<int>{0, 1, 0, 1, 0, 0}));
    EXPECT_EQ(remembered(), (std::vector<int>(6, 1))) << "captured before the solo";

    // A scene without solos that brought its remembered states: applied, then forgotten.
    memory.deviceChange(xh::client::ChSendMixBus1SoloOnf, 1, 0);
    memory.deviceChange(xh::client::ChSendMixBus1SoloOnf, 3, 0);
    ASSERT_TRUE(muteSolo->loadMemory("\x00\x01\xff\xff\x01\x01", 6));
    muteSolo->setMemoryLoaded(true);
    memory.clear();
    muteSolo->slotSceneRecall();
    EXPECT_EQ(memory.writes(), (Writes{{xh::client::DawSendMixBus1Onf, 0, 1}}));
    EXPECT_EQ(remembered(), kNone);
    EXPECT_FALSE(muteSolo->memoryLoaded());
}

TEST_F(MuteSoloTest, SceneFileBytes) {
    memory.deviceChange(xh::client::ChSendMixBus1Onf, 1, 0);
    muteSolo->capture(0);
    std::unique_ptr<char[]> bytes(muteSolo->memoryBytes());
    EXPECT_EQ(QByteArray(bytes.get(), 6), QByteArray("\x01\x00\x01\x01\x01\x01", 6));
    muteSolo->restoreColumn(2, 0);
    QByteArray file("head");
    muteSolo->appendMemory(file);
    EXPECT_EQ(file, QByteArray("head\x01\x00\xff\x01\x01\x01", 10));

    EXPECT_FALSE(muteSolo->loadMemory("\x00\x00", 2)) << "too short";
    EXPECT_EQ(muteSolo->remembered(0), 1) << "a refused load changes nothing";
    ASSERT_TRUE(muteSolo->loadMemory("\xff\x00\x01\xff\xff\x00", 6));
    EXPECT_EQ(remembered(), (std::vector<int>{-1, 0, 1, -1, -1, 0}));
    // Bytes that are no switch value remember nothing: a recall never writes them.
    ASSERT_TRUE(muteSolo->loadMemory("\x02\x00\x80\x01\xfe\x07", 6));
    EXPECT_EQ(remembered(), (std::vector<int>{-1, 0, -1, 1, -1, -1}));
    EXPECT_EQ(MuteSolo::columnCount(), 6);
    EXPECT_EQ(MuteSolo::mixCount(), 1);
    muteSolo->copyMix(0, 1);  // no second row: nothing happens
    EXPECT_EQ(muteSolo->remembered(2, 1), -1);
}

TEST_F(MuteSoloTest, OutputOneIsNoMixOfThisDevice) {
    // The model refuses output 1, whose on and solo elements would be other values of the map:
    // a solo still acts on mix 0 and fills its row.
    setup.setOutputChannel(1);
    ASSERT_EQ(muteSolo->selectedMix(), 0);
    click(soloButton(0));
    EXPECT_EQ(memory.writes(),
              (Writes{{xh::client::ChSendMixBus1Onf, 1, 0}, {xh::client::ChSendMixBus1Onf, 2, 0}, {xh::client::ChSendMixBus1Onf, 3, 0}, {xh::client::DawSendMixBus1Onf, 0, 0}, {xh::client::ChSendMixBus1SoloOnf, 0, 1}}));
    EXPECT_EQ(remembered(), std::vector<int>(6, 1));
}

TEST(MuteSoloWithoutMemory, DoesNothing) {
    MuteSolo muteSolo(nullptr);
    muteSolo.soloClicked(0, true, nullptr);
    muteSolo.muteClicked(0, false);
    muteSolo.slotSceneRecall();
    EXPECT_EQ(muteSolo.remembered(0), -1);
}

}  // namespace
