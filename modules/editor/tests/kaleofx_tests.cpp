// The channel-strip module's editor: its framework objects and address map, the mono and stereo
// looks, the elements of a channel (morph position first), the morph data, and the meters.
#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chstrip_parameters.h"
#include "dsp/zeffect.h"
#include "dsp/zvubuffer.h"
#include "klmd_manager.h"
#include "module_test_support.h"
#include "devparam/morph_records.h"
#include "xhclient/elements.h"
#include "xhmodules/dgm_kaleofx_editor.h"
#include "zchannel_stripeffect.h"
#include "zchannel_stripstorage.h"
#include "zdgm_filedialog.h"

namespace module_test {
namespace {

using namespace Kestrafin::Module;
using xh::client::Element;

ZVuBuffer* Vu(DgmEditor* editor) {
    ZVuBuffer* vu = nullptr;
    editor->effect()->QueryObject(kZEffectVuBuffer, &vu);
    return vu;
}

std::array<float, 3> Meters(DgmEditor* editor) {
    ZVuBuffer* vu = Vu(editor);
    return {vu->GetValue(0), vu->GetValue(1), vu->GetValue(2)};
}

// A meter frame whose value at index i is 100 x i, so each index is told apart.
std::vector<uint32_t> Frame(size_t size) {
    std::vector<uint32_t> frame(size);
    for (size_t i = 0; i < size; ++i) frame[i] = uint32_t(100 * i);
    return frame;
}

using KaleoFxEditor = ModuleTest;

TEST_F(KaleoFxEditor, BuildsTheStripOnTheModuleStorageInTheMonoLook) {
    DgmKaleoFxEditor editor(nullptr);
    EXPECT_EQ(editor.size(), QSize(560, 315));
    ASSERT_NE(editor.effect(), nullptr);
    EXPECT_EQ(editor.storage()->GetNumParameters(), 22);
    char name[64] = {};
    editor.storage()->GetProgramName(name, int32_t(sizeof name));
    EXPECT_STREQ(name, "Init1");
    ASSERT_NE(Vu(&editor), nullptr);
    EXPECT_EQ(Vu(&editor)->GetChannelCount(), 3);

    // Parameter -> element as the device's table gives them; the overall bypass has none.
    const std::vector<std::pair<int, int>> map = {
        {19, 28}, {0, 29},  {1, 30},  {2, 31},  {3, 32},  {4, 33},  {5, 34},  {6, 35},  {7, 36},  {8, 37}, {9, 38},
        {20, 39}, {18, 40}, {10, 41}, {11, 42}, {12, 43}, {13, 44}, {14, 45}, {15, 46}, {16, 47}, {17, 48}};
    for (const auto& [index, element] : map) {
        EXPECT_EQ(editor.storage()->indexToAddress(index), element) << index;
        EXPECT_EQ(editor.storage()->addressToIndex(element), index) << element;
    }
    EXPECT_EQ(editor.storage()->indexToAddress(21), -1);
    EXPECT_EQ(editor.storage()->addressToIndex(Element::MorphSystemName), -2);
    EXPECT_STREQ(editor.storage()->findText("MONO_klcs_bak.png"), ":/Bitmap/DGM_KaleoFx/MONO_klcs_bak.png");
    EXPECT_STREQ(editor.storage()->findText("klcs_bak_ave.png"), ":/Bitmap/DGM_KaleoFx/klcs_bak_ave.png");

    // The effect hands the strip editor the storage's morph-data library.
    KLMD_Manager* manager = nullptr;
    ASSERT_TRUE(editor.effect()->QueryObject(kChStripQueryLibrary, &manager));
    EXPECT_EQ(manager, editor.morphDataManager());
    EXPECT_EQ(editor.stripEditor()->GetMorphDataManager(), manager);

    // Mono until told otherwise: the mono background and one level meter.
    ZChannel_StripEditor* strip = editor.stripEditor();
    EXPECT_FALSE(editor.isStereo());
    EXPECT_STREQ(strip->GetBackgroundName(), "MONO_klcs_bak.png");
    EXPECT_TRUE(strip->GetVuMeterList().FindByTag(1, 0)->IsVisible());
    EXPECT_FALSE(strip->GetVuMeterList().FindByTag(2, 0)->IsVisible());

    editor.setStereo(true);
    EXPECT_TRUE(editor.isStereo());
    EXPECT_EQ(editor.storage()->isStereo(), 1);
    EXPECT_STREQ(strip->GetBackgroundName(), "klcs_bak.png");
    EXPECT_TRUE(strip->GetVuMeterList().FindByTag(2, 0)->IsVisible());
    editor.setStereo(false);
    EXPECT_EQ(editor.storage()->isStereo(), 0);
    EXPECT_STREQ(strip->GetBackgroundName(), "MONO_klcs_bak.png");
    EXPECT_FALSE(strip->GetVuMeterList().FindByTag(2, 0)->IsVisible());
}

TEST(KaleoFxMeters, LevelsOfMeterValues) {
    DgmKaleoFxEditor editor(nullptr);
    const struct {
        int value;
        float level, bits;
    } cases[] = {{0, 0, 0},
                 {4096, 4096 / 8191.0f, 4096 / 8191.0f},
                 {8191, 1, 1},
                 {8192, 1, 0},
                 {9000, 1, 808 / 8191.0f},
                 {8192 + 100, 1, 100 / 8191.0f},
                 {-1, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(editor.meterToLevel(c.value), c.level) << c.value;
        EXPECT_FLOAT_EQ(editor.meterBitsToLevel(c.value), c.bits) << c.value;
    }
}

TEST_F(KaleoFxEditor, MetersReadTheChannelsIndicesAndIgnoreShortFramesAndHighChannels) {
    const struct {
        int channel;
        bool stereo;
        int gr, left, right;  // frame indices; right -1 for 0
    } cases[] = {{0, false, 16, 24, -1}, {1, false, 18, 26, -1}, {3, false, 22, 30, -1},
                 {0, true, 16, 24, 26},  {1, true, 18, 24, 26},  {3, true, 22, 28, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << (c.stereo ? " stereo" : " mono"));
        DgmKaleoFxEditor editor(nullptr);
        editor.setMemoryApi(memory.p);
        editor.setStereo(c.stereo);
        editor.setChannel(c.channel);
        hwlink_test::InjectMeters(memory.p, Frame(31));
        pass();
        const std::array<float, 3> expected = {c.gr * 100 / 8191.0f, c.left * 100 / 8191.0f,
                                               c.right < 0 ? 0.0f : c.right * 100 / 8191.0f};
        EXPECT_EQ(Meters(&editor), expected);
    }

    DgmKaleoFxEditor editor(nullptr);
    editor.setMemoryApi(memory.p);
    editor.setChannel(3);
    std::vector<uint32_t> frame = Frame(31);
    frame[22] = 8192 + 100;
    frame[30] = 9000;
    hwlink_test::InjectMeters(memory.p, frame);
    pass();
    const std::array<float, 3> full = {100 / 8191.0f, 1.0f, 0.0f};
    EXPECT_EQ(Meters(&editor), full);
    // A frame without index 30 changes nothing.
    hwlink_test::InjectMeters(memory.p, Frame(30));
    pass();
    EXPECT_EQ(Meters(&editor), full);
    // Nor does any frame on a channel without meters.
    editor.setChannel(4);
    hwlink_test::InjectMeters(memory.p, Frame(64));
    pass();
    EXPECT_EQ(Meters(&editor), full);
}

TEST_F(KaleoFxEditor, EveryChannelSetRegistersTheMetersAndClosingRemovesThemAll) {
    int frames = 0;
    auto editor = std::make_unique<MeterCounting<DgmKaleoFxEditor>>(&frames);
    editor->setMemoryApi(memory.p);
    editor->setChannel(0);
    editor->setChannel(1);
    hwlink_test::InjectMeters(memory.p, Frame(31));
    EXPECT_EQ(frames, 2);
    pass();
    editor.reset();
    hwlink_test::InjectMeters(memory.p, Frame(31));
    EXPECT_EQ(frames, 2);
}

TEST_F(KaleoFxEditor, ChannelShowsTheMorphPositionThenEveryElementOverIt) {
    DgmKaleoFxEditor editor(nullptr);
    editor.setMemoryApi(memory.p);
    editor.setChannel(0);
    // Channel 1 at the last morph point, with device values of its own for the morphed
    // attack (parameter 1) and equaliser low frequency (parameter 15), and a drive.
    const chstrip::MorphRows rows = static_cast<ZChannel_StripEffect*>(editor.effect())->GetMorphTable();
    const int attack = rows[8][0] == 200 ? 201 : 200;
    ASSERT_EQ(memory->SetValue(Element::FxMorphValue, 1, 120, 0, 0, true), S_OK);
    ASSERT_EQ(memory->SetValue(Element::FxCompAttack, 1, attack, 0, 0, true), S_OK);
    ASSERT_EQ(memory->SetValue(Element::FxEqLsvFreq, 1, 50, 0, 0, true), S_OK);
    ASSERT_EQ(memory->SetValue(Element::FxCompDrive, 1, 150, 0, 0, true), S_OK);

    editor.setChannel(1);
    pass();
    EXPECT_FLOAT_EQ(Plain(&editor, 20), 120.0f);
    EXPECT_FLOAT_EQ(Plain(&editor, 1), float(attack));
    EXPECT_FLOAT_EQ(Plain(&editor, 15), 50.0f);
    EXPECT_FLOAT_EQ(Plain(&editor, 0), 150.0f);

    // A change on the device moves the knob; the channel left behind is no longer heard.
    hwlink_test::InjectChange(memory.p, Element::FxCompDrive, 1, 40);
    hwlink_test::InjectChange(memory.p, Element::FxCompDrive, 0, 180);
    pass();
    EXPECT_FLOAT_EQ(Plain(&editor, 0), 40.0f);

    // A knob's edit goes to the element on the channel shown.
    hwlink_test::ClearLog(memory.p);
    editor.guiEditor()->GetEditorWrapper()->EditParameter(0, 1.0f);
    EXPECT_EQ(Writes(memory.p), std::vector<std::string>{"SetValue 29 1 200 0 1"});
}

TEST_F(KaleoFxEditor, ReadsTheMorphPositionFirstAndClosingLeavesNoObserver) {
    auto editor = std::make_unique<DgmKaleoFxEditor>(nullptr);
    editor->setMemoryApi(memory.p);
    editor->setChannel(1);
    std::vector<std::string> reads = ReadsOf(memory.p, [&] { editor->setChannel(0); });
    // 39 (the morph position), then 28 to 48 without it; the morph name's own reads follow.
    std::vector<std::string> expected = {"GetValue 39 0"};
    for (int e = 28; e <= 48; ++e)
        if (e != 39) expected.push_back("GetValue " + std::to_string(e) + " 0");
    ASSERT_GT(reads.size(), expected.size());
    reads.resize(expected.size());
    EXPECT_EQ(reads, expected);
    pass();

    // Closed: neither a block element nor the morph name reaches the editor any more (a
    // forgotten registration would call into the freed editor).
    editor.reset();
    hwlink_test::InjectChange(memory.p, Element::FxCompDrive, 0, 40);
    hwlink_test::InjectChange(memory.p, Element::MorphSystemName, 0, 'X');
    pass();
}

// A morph-data folder with one set whose morph point p holds attack 60 + p.
class KaleoFxMorphData : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        block.assign(512, 0);
        std::memcpy(block.data(), "KLMD", 4);
        for (int p = 0; p < 9; ++p)
            for (int k = 0; k < 17; ++k) {
                // Each morph element's minimum, the attack 60 + p.
                static const int minimum[17] = {57, 24, 0, 0, 0, 0, 4, 0, 0, 60, 0, 4, 0, 0, 4, 0, 0};
                const int v = k == 0 ? 60 + p : minimum[k];
                block[size_t(32 + 40 * p + 2 * k)] = uint8_t(v >> 8);
                block[size_t(32 + 40 * p + 2 * k + 1)] = uint8_t(v);
            }
        QFile file(folder.filePath(QStringLiteral("Set A.kld")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(block.data()), qint64(block.size()));
        file.close();
        SetMorphDataFolderOverride(folder.path().toStdString());
    }
    void TearDown() override {
        SetMorphDataFolderOverride({});
        ModuleTest::TearDown();
    }
    QTemporaryDir folder;
    std::vector<uint8_t> block;
};

TEST_F(KaleoFxMorphData, ChoosingASetSendsItsMorphTableToTheDevice) {
    DgmKaleoFxEditor editor(nullptr);
    editor.setMemoryApi(memory.p);
    editor.setChannel(2);
    KLMD_Data* entry = editor.morphDataManager()->FindByName("Set A");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(editor.morphDataManager()->GetCurrent(), nullptr);

    DgmKaleoFxGuiEditor* strip = editor.stripEditor();
    strip->OpenMorphDataBrowser();
    auto* dialog = dynamic_cast<ZDGM_FileDialog*>(strip->GetControlList().FindByTag(chstrip::gui::kTagBrowser, 0));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->IsVisible());
    hwlink_test::ClearLog(memory.p);
    dialog->Choose(entry);
    EXPECT_FALSE(dialog->IsVisible());
    // 256 name records, 4 id records and 9 x 17 points.
    const std::vector<std::string> log = hwlink_test::Log(memory.p);
    EXPECT_NE(std::find(log.begin(), log.end(), "SetMorphingTable 413"), log.end());
    for (int p = 0; p < 9; ++p) EXPECT_EQ(hwlink_test::Read(memory.p, Element::MorphCompAttack, uint16_t(2 * 9 + p)), 60 + p);
    EXPECT_EQ(hwlink_test::Read(memory.p, Element::MorphSystemName, 2, 0), 'S');
    pass();
    EXPECT_EQ(editor.morphDataManager()->GetCurrent(), entry);

    // Cancel sends nothing.
    strip->OpenMorphDataBrowser();
    hwlink_test::ClearLog(memory.p);
    dialog->Cancel();
    EXPECT_TRUE(hwlink_test::Log(memory.p).empty());
}

TEST_F(KaleoFxMorphData, TheDevicesMorphNameChoosesTheSet) {
    std::vector<xh::client::MemoryRecord> records(devparam::kMorphRecordCount);
    ASSERT_EQ(devparam::KLMDBlockToMemoryRecords("Set A", block.data(), 512, 1, records.data()), 0);
    ASSERT_EQ(memory->SetMorphingTable(records.data()), S_OK);

    DgmKaleoFxEditor editor(nullptr);
    editor.setMemoryApi(memory.p);
    editor.setChannel(0);
    EXPECT_EQ(editor.morphDataManager()->GetCurrent(), nullptr);
    editor.setChannel(1);
    ASSERT_NE(editor.morphDataManager()->GetCurrent(), nullptr);
    EXPECT_STREQ(editor.morphDataManager()->GetCurrent()->GetName(), "Set A");
    // Back on a channel with other morph data, none is chosen; nor on one without a name.
    editor.setChannel(0);
    EXPECT_EQ(editor.morphDataManager()->GetCurrent(), nullptr);
    editor.setChannel(1);
    ASSERT_NE(editor.morphDataManager()->GetCurrent(), nullptr);
    ASSERT_EQ(memory->SetValue(Element::MorphSystemName, 2, 0, 0, 0, true), S_OK);
    editor.setChannel(2);
    EXPECT_EQ(editor.morphDataManager()->GetCurrent(), nullptr);
}

// The window losing the focus reaches the strip editor (its input latches end), but a drag on a
// knob goes on: this editor does not end it as the other modules do.
TEST_F(KaleoFxEditor, FocusLossReachesTheStripEditorAndKeepsTheDrag) {
    DgmKaleoFxEditor editor(nullptr);
    editor.setMemoryApi(memory.p);
    editor.setChannel(0);
    editor.show();
    const QPoint morphKnob(280, 250);
    const auto mouse = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(morphKnob), QPointF(editor.mapToGlobal(morphKnob)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(&editor, &e);
    };
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    ZChannel_StripEditor* strip = editor.stripEditor();
    ASSERT_EQ(strip->GetCapturePane(), strip->GetControlList().FindByTag(chstrip::kMorph, 0));
    ASSERT_TRUE(strip->IsMouseLatched());

    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&editor, &out);
    EXPECT_FALSE(strip->IsMouseLatched());
    EXPECT_EQ(strip->GetCapturePane(), strip->GetControlList().FindByTag(chstrip::kMorph, 0));
    mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(strip->GetCapturePane(), nullptr);
}

TEST_F(KaleoFxEditor, WithoutMemoryItIsAPlainEditorAndClosesQuietly) {
    auto editor = std::make_unique<DgmKaleoFxEditor>(nullptr);
    editor->setChannel(2);
    hwlink_test::ClearLog(memory.p);
    editor.reset();
    EXPECT_TRUE(hwlink_test::Log(memory.p).empty());
}

}  // namespace
}  // namespace module_test
