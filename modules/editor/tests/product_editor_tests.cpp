// The reverb and amp editors: their framework objects, sizes, element blocks and address
// maps (pairs from the modules' tables, typed here), bitmaps, meters and device values.
// XH_MODULE_SHOTS names a folder to keep each painted editor in.
#include <QImage>
#include <QPixmap>

#include <functional>
#include <memory>
#include <utility>

#include "dsp/zeffect.h"
#include "dsp/zvubuffer.h"
#include "module_test_support.h"
#include "sreverb_editor.h"
#include "sreverb_graph.h"
#include "sreverb_storage.h"
#include "xhclient/elements.h"
#include "xhmodules/dgm_amp_editor.h"
#include "xhmodules/dgm_reverb_editor.h"

namespace module_test {
namespace {

using namespace Kestrafin::Module;
using Pairs = std::vector<std::pair<int, int>>;

// One row per editor. create hands over a raw pointer to an editor without a parent, so the test
// that calls it has to delete it, by unique_ptr or by hand.
struct EditorCase {
    const char* name;
    std::function<DgmEditor*()> create;
    QSize size;
    int parameters;
    int programCount;
    std::vector<const char*> programs;  // names; the reverb builds name their own program only
    int vuChannels;
    // Both ends belong to the block that setChannel reads. It can be wider than the map: CLEAN
    // runs from 89 to 106, 18 elements, of which 11 have a parameter.
    int first, last;
    // Parameter index first, element second, in the table's own order: whole vectors are compared,
    // so a reordered table fails. The front pair is also the sample in the channel test.
    Pairs map;
    int bypass;  // the parameter without element
};

// Empty, so no name is compared for the reverbs; their count of 6 is still checked.
const std::vector<const char*> kReverbPrograms = {};
const std::vector<const char*> kAmpPrograms = {"Init1", "Init2", "Init3"};
const Pairs kReverbMap = {{0, 51}, {4, 52}, {1, 53}, {5, 54}, {6, 55}, {3, 56},
                          {7, 57}, {8, 58}, {2, 59}, {10, 60}, {9, 61}};

const std::vector<EditorCase>& Cases() {
    static const std::vector<EditorCase> cases = {
        {"Hall", [] { return new DgmReverbHallEditor(nullptr); }, {530, 450}, 12, 6, kReverbPrograms, 0, 51, 61,
         kReverbMap, 11},
        {"Room", [] { return new DgmReverbRoomEditor(nullptr); }, {530, 450}, 12, 6, kReverbPrograms, 0, 51, 61,
         kReverbMap, 11},
        {"Plate", [] { return new DgmReverbPlateEditor(nullptr); }, {530, 450}, 12, 6, kReverbPrograms, 0, 51, 61,
         kReverbMap, 11},
        {"CLEAN", [] { return new DgmCleanEditor(nullptr); }, {691, 250}, 12, 3, kAmpPrograms, 4, 89, 106,
         {{7, 89}, {0, 90}, {2, 94}, {3, 93}, {4, 92}, {5, 95}, {1, 91}, {6, 97}, {8, 102}, {9, 103}, {10, 104}},
         11},
        {"CRUNCH", [] { return new DgmCrunchEditor(nullptr); }, {691, 190}, 8, 3, kAmpPrograms, 4, 107, 124,
         {{0, 107}, {1, 108}, {2, 112}, {3, 111}, {4, 110}, {5, 113}, {6, 115}}, 7},
        {"LEAD", [] { return new DgmLeadEditor(nullptr); }, {691, 190}, 9, 3, kAmpPrograms, 4, 125, 142,
         {{0, 125}, {1, 126}, {3, 130}, {4, 129}, {5, 128}, {6, 131}, {2, 132}, {7, 133}}, 8},
        {"DRIVE", [] { return new DgmDriveEditor(nullptr); }, {691, 190}, 9, 3, kAmpPrograms, 4, 143, 160,
         {{0, 143}, {1, 144}, {3, 148}, {4, 147}, {5, 146}, {6, 149}, {2, 150}, {7, 151}}, 8},
    };
    return cases;
}

// Starts from null, so an effect that leaves the pointer untouched counts as one with 0 VU
// channels.
ZVuBuffer* Vu(DgmEditor* editor) {
    ZVuBuffer* vu = nullptr;
    editor->effect()->QueryObject(3, &vu);
    return vu;
}

using Editors = ModuleTest;

// No memory API is set here: the expected values come from the modules' own tables, and the
// editors must also paint without a device.
TEST_F(Editors, FrameworkObjectsSizesAndAddressMapsFollowTheTables) {
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DgmEditor> editor(c.create());
        EXPECT_EQ(editor->size(), c.size);
        ZFervParameterStorage* s = editor->storage();
        EXPECT_EQ(s->GetNumParameters(), c.parameters);
        std::vector<ZBankDefine> programs;
        s->GetBankDefines(programs);
        // Fatal on a mismatch, because the loop below indexes programs by the row's names and
        // would read past the end of a shorter list.
        ASSERT_EQ(int(programs.size()), c.programCount);
        for (size_t i = 0; i < c.programs.size(); ++i) EXPECT_STREQ(programs[i].name.data(), c.programs[i]) << i;
        ZVuBuffer* vu = Vu(editor.get());
        EXPECT_EQ(vu ? vu->GetChannelCount() : 0, c.vuChannels);

        Pairs map;
        for (const AddressTableEntry& e : s->addressMap()) map.emplace_back(e.index, e.address);
        EXPECT_EQ(map, c.map);
        EXPECT_EQ(s->indexToAddress(c.bypass), -1);

        // Every bitmap of the table is there.
        for (const TextTableEntry* t = dynamic_cast<DgmAmpEditor*>(editor.get())
                                           ? ampBitmapTable(static_cast<DgmAmpEditor*>(editor.get())->model())
                                           : reverbBitmapTable();
             t->key; ++t)
            EXPECT_FALSE(QImage(QString::fromLatin1(t->text)).isNull()) << t->text;
        // Painted without a warning or a framework assertion.
        const QPixmap shot = editor->grab();
        EXPECT_FALSE(shot.isNull());
        const QString keep = qEnvironmentVariable("XH_MODULE_SHOTS");
        if (!keep.isEmpty()) {
            EXPECT_TRUE(shot.save(keep + QLatin1Char('/') + QLatin1String(c.name) + ".png"));
        }
    }
}

TEST_F(Editors, SetChannelObservesTheWholeBlockOnTheNewChannelOnly) {
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DgmEditor> editor(c.create());
        editor->setMemoryApi(memory.p);
        // Starts on channel 1 to give the later switch a previous channel, whose changes must then
        // be ignored.
        editor->setChannel(1);
        // Every element of the block in increasing order.
        const std::vector<std::string> reads = ReadsOf(memory.p, [&] { editor->setChannel(0); });
        // For Hall this is "GetValue 51 0" up to "GetValue 61 0", 11 lines; a gap or another order
        // breaks the match.
        std::vector<std::string> expected;
        for (int e = c.first; e <= c.last; ++e) expected.push_back("GetValue " + std::to_string(e) + " 0");
        EXPECT_EQ(reads, expected);

        // The first pair's element: a change on the channel shown is shown, one on the
        // previous channel (where the element has one) is not.
        const auto [index, element] = c.map.front();
        int32_t minimum = 0, maximum = 0, isSigned = 0, value = 0;
        ASSERT_EQ(memory->GetElementInfo(uint16_t(element), &minimum, &maximum, &isSigned), S_OK);
        const float shown = Plain(editor.get(), index);
        // Takes an end of the range that differs from the value shown, so that the change can be
        // seen: with 0 to 100, a shown 100 gives 0 and a shown 40 gives 100.
        const int32_t other = shown == float(maximum) ? minimum : maximum;
        if (memory->GetValue(uint16_t(element), 1, &value, 0) == S_OK) {
            hwlink_test::InjectChange(memory.p, uint16_t(element), 1, other);
            EXPECT_EQ(Plain(editor.get(), index), shown);
        }
        hwlink_test::InjectChange(memory.p, uint16_t(element), 0, other);
        EXPECT_FLOAT_EQ(Plain(editor.get(), index), float(other));
        pass();
    }
}

TEST_F(Editors, DestroyedBeforeTheMemoryApiRemovesNothing) {
    for (const EditorCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        hwlink_test::ClearLog(memory.p);
        // Deleted by hand so that the destructor has run before the log is read. The editor was
        // given no memory API, so it has no observer to remove.
        delete c.create();
        EXPECT_TRUE(hwlink_test::Log(memory.p).empty());
    }
}

TEST_F(Editors, UnmappedCleanElementChangesNothingVisible) {
    DgmCleanEditor editor(nullptr);
    editor.setMemoryApi(memory.p);
    editor.setChannel(0);
    pass();
    // Taken after pass(), so that updates still pending from the channel switch do not count as
    // differences later.
    std::vector<float> before;
    for (int i = 0; i < 12; ++i) before.push_back(editor.effect()->GetParameter(i));
    const QImage shown = editor.grab().toImage();
    int32_t value = 0;
    ASSERT_EQ(memory->GetValue(xh::client::GtrFxCleanHidInput, 0, &value, 0), S_OK);
    xh::fakes::IFakeDeviceMemory* fake = Fake(memory.p);
    // Has to differ from the present value to be a real change: 40 becomes 88, anything else
    // becomes 40.
    fake->InjectChange(xh::client::GtrFxCleanHidInput, 0, value == 40 ? 88 : 40);
    fake->Release();
    pass();
    for (int i = 0; i < 12; ++i) EXPECT_EQ(editor.effect()->GetParameter(i), before[size_t(i)]) << i;
    EXPECT_EQ(editor.grab().toImage(), shown);
}

TEST_F(Editors, ReverbBypassChangesTheEffectOnly) {
    DgmReverbRoomEditor editor(nullptr);
    editor.setMemoryApi(memory.p);
    editor.setChannel(0);
    hwlink_test::ClearLog(memory.p);
    // Compared with 0.5 to flip the switch whichever way it starts: 0 goes to 1, and 1 goes to 0.
    const float bypass = editor.effect()->GetParameter(11);
    // The GUI's edit of the switch.
    editor.guiEditor()->GetEditorWrapper()->EditParameter(11, bypass < 0.5f ? 1.0f : 0.0f);
    EXPECT_NE(editor.effect()->GetParameter(11), bypass);
    // Index 11 has no pair in the reverb map, so the edit has no element to write to. The log was
    // cleared after the setup, which leaves the edit as the one source of a write.
    EXPECT_TRUE(Writes(memory.p).empty());
}

TEST_F(Editors, ReverbEditorKeepsItsZoomAndBoxInTheModuleStorage) {
    DgmReverbPlateEditor editor(nullptr);
    sreverb::ReverbStorageLogic* saved = sreverb::ReverbLogicOf(editor.storage());
    ASSERT_NE(saved, nullptr);
    auto* gui = static_cast<sreverb::ZSReverbEditor*>(editor.guiEditor());
    EXPECT_EQ(gui->GetSavedState(), saved);
    gui->SetZoom(7);
    gui->SetParameterBoxOpen(false);
    gui->Close();
    // Read after Close, by which time the zoom and the box state must have reached the storage.
    EXPECT_EQ(saved->GetSavedZoom(), 7);
    EXPECT_FALSE(saved->GetSavedParameterBoxOpen());
    // Opened again, the editor starts from them.
    gui->Open({0, 0});
    ASSERT_NE(gui->GetGraph(), nullptr);
    EXPECT_EQ(gui->GetGraph()->GetSelectedZoom(), 7);
    gui->SetAutoZoom(true);
    gui->Close();
    EXPECT_TRUE(saved->GetSavedAutoZoom());
    gui->Open({0, 0});
    EXPECT_TRUE(gui->GetGraph()->IsAutoZoom());
}

// Meter frames: indices 32, 34, 36 and 38 become the four VU channels, as steps of 34.
std::vector<uint32_t> Frame(size_t size) {
    // The filler lies well away from the values that give 0, 1/34 and 1, so a level taken from a
    // wrong index stands out.
    std::vector<uint32_t> frame(size, 5000);
    // A frame of 38 values ends at index 37, so writing index 38 would run past it; short frames
    // keep the filler alone. The four values give the levels 1/34, 0, 1 and 1.
    if (size > 38) frame[32] = 1733, frame[34] = 1732, frame[36] = 8191, frame[38] = 9000;
    return frame;
}

TEST(AmpMeters, LevelIsTheStepOverThirtyFour) {
    const struct {
        uint32_t value;
        float level;
    } cases[] = {{0, 0.0f}, {1732, 0.0f}, {1733, 1.0f / 34}, {2036, 1.0f / 34}, {2037, 2.0f / 34},
                 {8169, 32.0f / 34}, {8170, 33.0f / 34}, {8190, 33.0f / 34}, {8191, 1.0f}, {9000, 1.0f}};
    // The cases sit on both sides of a threshold: 1732 gives 0 and 1733 one step, 8190 gives 33
    // steps and 8191 the full 34. Larger values stay at 1.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(ampMeterLevel(c.value), c.level) << c.value;
    EXPECT_EQ(ampMeterIndex(0), 32);
    EXPECT_EQ(ampMeterIndex(3), 38);
}

TEST_F(Editors, CleanOnChannelFiveReadsMetersThirtyTwoToThirtyEight) {
    DgmCleanEditor editor(nullptr);
    editor.setMemoryApi(memory.p);
    ASSERT_NE(editor.modelService(), nullptr);
    editor.setChannel(5);
    // Setting the same channel again must leave the meters working. Their indices do not follow
    // the channel: on 5 they are still 32 to 38.
    editor.setChannel(5);
    ZVuBuffer* vu = Vu(&editor);
    ASSERT_NE(vu, nullptr);

    const std::vector<uint32_t> frame = Frame(39);
    hwlink_test::InjectMeters(memory.p, frame);
    pass();
    const float expected[4] = {1.0f / 34, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(vu->GetValue(i), expected[i]) << i;

    // A frame that does not reach index 38 leaves them as they were.
    hwlink_test::InjectMeters(memory.p, Frame(30));
    // The edge case: 38 values still hold the first three meters and lack just the last, yet the
    // whole frame must be passed over. The 30 values before it end short of the first meter.
    hwlink_test::InjectMeters(memory.p, Frame(38));
    pass();
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(vu->GetValue(i), expected[i]) << i;
}

TEST_F(Editors, EveryChannelSetRegistersTheMetersAndClosingRemovesThemAll) {
    int frames = 0;
    auto editor = std::make_unique<MeterCounting<DgmCleanEditor>>(&frames);
    editor->setMemoryApi(memory.p);
    editor->setChannel(0);
    hwlink_test::InjectMeters(memory.p, Frame(39));
    EXPECT_EQ(frames, 1);
    editor->setChannel(1);
    hwlink_test::InjectMeters(memory.p, Frame(39));
    // setChannel adds a registration and keeps the former one, so this frame is delivered twice: 1
    // + 2 = 3.
    EXPECT_EQ(frames, 3);
    pass();
    // Two registrations stand at this point; if closing removed just one, the next frame would
    // raise the count to 4.
    editor.reset();
    // No registration is left behind to reach the closed editor.
    hwlink_test::InjectMeters(memory.p, Frame(39));
    EXPECT_EQ(frames, 3);
}

}  // namespace
}  // namespace module_test
