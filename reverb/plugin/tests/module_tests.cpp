// The three reverb modules loaded by the test host through their factory exports.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "module_tool_support.h"
#include "qpn3host/editorsession.h"
#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"
#include "xh/effect_class_ids.h"
#include "qpn3host/wavfile.h"
#include "tests/edit_gestures.h"
#if !defined(_WIN32)
#include "xh/art/art.h"
#include "xh/art/png_image.h"
#endif
#include "xhplat/process.h"

using namespace qpn3host;
using qpn3host_test::automate;

namespace {

struct ModuleCase {
    const char* file;
    const char* name;
    const char16_t* reverbTimeText;  // Reverb Time 26 at the program's Room Size
    xh::ids::effects::EffectRow classRow;
};

// Program 0 Room Sizes: Hall 29, Room 15, Plate 18. Reverb Time 26 (2.9 s):
// Hall 2.9 * 0.965 = 2.7985 -> 2.799 s; Room 2.9 * 0.965^4 = 2.5149 -> 2.515 s;
// Plate 2.9 * 1.035^3 = 3.2153 -> 3.215 s, held as the float 3.2149999, which prints 3.21.
const ModuleCase kModules[] = {
    {"SORVO_HALL", "SORVO Hall", u"2.80s", xh::ids::effects::kHallRow},
    {"SORVO_ROOM", "SORVO Room", u"2.52s", xh::ids::effects::kRoomRow},
    {"SORVO_PLATE", "SORVO Plate", u"3.21s", xh::ids::effects::kPlateRow},
};

std::u16string ModulePath(const char* file) {
    return qpn3host_test::besideTests(std::string(file) + SORVO_MODULE_SUFFIX);
}

class ReverbModule : public qpn3host_test::LoadedModule<::testing::TestWithParam<ModuleCase>> {
protected:
    std::u16string modulePath() const override { return ModulePath(GetParam().file); }
};

TEST_P(ReverbModule, DescribesTwelveParameters) {
    EXPECT_EQ(name, GetParam().name);
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    IEditController* controller = plugin.getController();
    // The twelve, then the framework's two meter read-outs.
    ASSERT_EQ(controller->getParameterCount(), 12 + 2);
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(0, &info), kResultOk);
    EXPECT_EQ(std::u16string(info.title), u"Reverb Time");
    ASSERT_EQ(controller->getParameterInfo(11, &info), kResultOk);
    EXPECT_EQ(std::u16string(info.title), u"Bypass");
    EXPECT_NE(info.flags & ParameterInfo::kIsBypass, 0);

    String128 text{};
    ASSERT_EQ(controller->getParamStringByValue(0, 26.0 / 69.0, text), kResultOk);
    EXPECT_EQ(std::u16string(text), GetParam().reverbTimeText);
    ASSERT_EQ(controller->getParamStringByValue(10, 0.0, text), kResultOk);
    EXPECT_EQ(std::u16string(text), u"  0%");
}

// The factory lists the table row's ids, derived from the unique id and the name.
TEST_P(ReverbModule, ClassIdsAreTheEffectTableRow) {
    EXPECT_TRUE(processorClass == FUID(xh::ids::effects::ProcessorClassId(GetParam().classRow)));
    EXPECT_TRUE(controllerClass == FUID(xh::ids::effects::ControllerClassId(GetParam().classRow)));
}

TEST_P(ReverbModule, BypassLandsOnTheDryInputAndTheTailIsEightySeconds) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    ASSERT_EQ(plugin.startProcessing(kSample32, 256, 48000.), kResultOk);
    EXPECT_EQ(plugin.getProcessor()->getTailSamples(), 3840000u);  // 48000 * 80
    ProcessBlock block(kSample32, 2, 2, 256);
    automate(plugin, block, 11, 1.0);
    for (int n = 0; n < 20; ++n) {
        ProcessData& data = block.prepare(256);
        for (int32 c = 0; c < 2; ++c)
            for (int32 s = 0; s < 256; ++s) block.setInput(c, s, 0.25 * std::sin(0.01 * (s + 256 * n) + c));
        ASSERT_EQ(plugin.process(data), kResultOk);
        block.inputChanges()->clearQueues();
    }
    for (int32 c = 0; c < 2; ++c)
        for (int32 s = 0; s < 256; ++s) EXPECT_EQ(block.output(c, s), block.input(c, s)) << c << " " << s;
    plugin.stopProcessing();
}

TEST_P(ReverbModule, MonoBusesProcess) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    SpeakerArrangement in = SpeakerArr::kMono, out = SpeakerArr::kMono;
    ASSERT_EQ(plugin.getProcessor()->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    ASSERT_EQ(plugin.startProcessing(kSample64, 64, 44100.), kResultOk);
    ProcessBlock block(kSample64, 1, 1, 64);
    double energy = 0;
    for (int n = 0; n < 40; ++n) {
        ProcessData& data = block.prepare(64);
        block.setInput(0, 0, n == 0 ? 1.0 : 0.0);
        ASSERT_EQ(plugin.process(data), kResultOk);
        for (int32 s = 0; s < 64; ++s) energy += block.output(0, s) * block.output(0, s);
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_TRUE(std::isfinite(energy));
    plugin.stopProcessing();
}

TEST_P(ReverbModule, StateReloads) {
    std::vector<uint8> processorState, controllerState;
    {
        PluginInstance plugin(module.factory(), processorClass, host, handler);
        ASSERT_TRUE(plugin.isValid());
        plugin.getController()->setParamNormalized(0, 40.0 / 69.0);
        plugin.getController()->setParamNormalized(10, 0.5);
        ASSERT_TRUE(plugin.saveState(processorState, controllerState));
    }
    PluginInstance fresh(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(fresh.isValid());
    ASSERT_TRUE(fresh.loadState(processorState, &controllerState));
    EXPECT_FLOAT_EQ(float(fresh.getController()->getParamNormalized(0)), 40.0f / 69.0f);
    EXPECT_FLOAT_EQ(float(fresh.getController()->getParamNormalized(10)), 0.5f);
}

// The editor as a host opens it: dragging the Reverb Time handle to the right is one gesture
// with one edit per reverb time step (Reverb Time is plain / 69).
TEST_P(ReverbModule, HandleDragIsOneGestureWithAnEditPerStep) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    EditorSession session(plugin.getController(), &host->runLoop());
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    EXPECT_EQ(session.size().getWidth(), 530);
    EXPECT_EQ(session.size().getHeight(), 450);
    // The handle's box somewhere on its rail (graph row 317 + 5).
    const int32 y = 30 + 317 + 5;
    int32 x = 49;
    uint32 id = 99;
    while (x < 340 && !(session.findParameter(x, y, id) == kResultOk && id == 0)) ++x;
    ASSERT_LT(x, 340);
    x += 2;
    const size_t seen = handler->calls.size();
    ASSERT_EQ(session.mouseDown(x, y, 0x2), 1);
    for (int32 d = 5; d <= 100; d += 5) session.mouseMove(x + d, y, 0x2);
    session.mouseUp(x + 100, y, 0x2);
    session.idle(2100);
    const std::vector<std::string> calls(handler->calls.begin() + std::ptrdiff_t(seen), handler->calls.end());
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), "beginEdit 0");
    EXPECT_EQ(calls.back(), "endEdit 0");
    std::vector<long> steps;
    for (size_t i = 1; i + 1 < calls.size(); ++i) {
        ASSERT_EQ(calls[i].rfind("performEdit 0 ", 0), 0u) << calls[i];
        steps.push_back(std::lround(std::stod(calls[i].substr(14)) * 69.0));
    }
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_GT(steps[i], steps[i - 1]) << "one edit per step";
    session.close();
}

// Runs of mixed actions over the whole editor: every beginEdit the host sees has exactly one
// endEdit of its parameter.
TEST_P(ReverbModule, EditGesturesStayBalanced) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    EditorSession session(plugin.getController(), &host->runLoop());
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        handler->calls.clear();
        edit_gestures::MixedActions(session, 530, 450, seed, 300);
        session.idle(2100);
        EXPECT_FALSE(handler->calls.empty()) << "seed " << seed << " edited nothing";
        EXPECT_EQ(edit_gestures::Unbalanced(handler->calls), "") << "seed " << seed;
    }
}

#if !defined(_WIN32)
// The zoom and the folded box survive a new bus layout, which closes the editor, builds a
// new storage and opens the editor again on it. The zoom menu's frame, its cell centred at
// (459, 394), is the zoom index.
TEST_P(ReverbModule, EditorStateSurvivesANewBusLayout) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    EditorSession session(plugin.getController(), &host->runLoop());
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    auto paint = [&] {
        Picture p;
        EXPECT_TRUE(session.paint(p));
        return p;
    };
    auto zoomShown = [](const Picture& p) {
        return xh::art::frameAround(*xh::art::findImage("Zoom_text.png"), 459, 394, [&](int32_t x, int32_t y) {
            const uint8* px = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
            return xh::art::Rgb{px[0], px[1], px[2]};
        });
    };
    ASSERT_EQ(zoomShown(paint()), 4);
    session.mouseDown(490, 395, 0x2);  // zoom out
    session.mouseUp(490, 395, 0x2);
    session.mouseDown(520, 10, 0x2);  // the box folds
    session.mouseUp(520, 10, 0x2);
    for (int i = 0; i < 100; ++i) session.idle(20);  // the box slides shut
    const Picture before = paint();
    ASSERT_EQ(zoomShown(before), 5);

    SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
    ASSERT_EQ(plugin.getProcessor()->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    const Picture after = paint();
    EXPECT_EQ(zoomShown(after), 5);
    EXPECT_TRUE(after.rgba == before.rgba) << "the box is folded as it was";
    in = out = SpeakerArr::kMono;
    ASSERT_EQ(plugin.getProcessor()->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    EXPECT_EQ(zoomShown(paint()), 5);
    session.close();
}
#endif

INSTANTIATE_TEST_SUITE_P(Types, ReverbModule, ::testing::ValuesIn(kModules),
                         [](const auto& info) { return std::string(info.param.file); });

#if !defined(_WIN32)
// The test host's tool: the editor on a mono or a stereo bus, painted. Linux only: the
// pictures come from the headless windows, and the art's own PNGs are at hand to compare.
using qpn3host_test::besideTestsUtf8;
using qpn3host_test::readPng;

int RunTool(const std::vector<std::string>& args) {
    return qpn3host_test::runTool(QPN3HOST_TOOL_PATH, args);
}

std::string PlatePath() {
    return toUtf8(ModulePath("SORVO_PLATE").c_str());
}

// The strip below the graph and left of the meters shows nothing but the background.
bool ShowsBackground(const xh::art::PngImage& painted, const char* name) {
    xh::art::PngImage art;
    if (!xh::art::decodePng(xh::art::pngData(name), art)) return false;
    for (int32_t y = 404; y < 450; ++y)
        for (int32_t x = 0; x < 100; ++x)
            if (!(painted.at(x, y) == art.at(x, y))) return false;
    return true;
}

TEST(ReverbTool, EditorPaintsTheBackgroundOfItsBus) {
    const std::string stereo = besideTestsUtf8("sorvo plate stereo.png");
    const std::string mono = besideTestsUtf8("sorvo plate mono.png");
    ASSERT_EQ(RunTool({"editor", PlatePath(), "--do", "png " + stereo}), 0);
    ASSERT_EQ(RunTool({"editor", PlatePath(), "--channels", "1", "--do", "png " + mono}), 0);
    const xh::art::PngImage s = readPng(stereo), m = readPng(mono);
    ASSERT_EQ(s.width, 530);
    ASSERT_EQ(m.height, 450);
    EXPECT_TRUE(ShowsBackground(s, "Back_Plate.png"));
    EXPECT_FALSE(ShowsBackground(s, "MONO_Back_Plate.png"));
    EXPECT_TRUE(ShowsBackground(m, "MONO_Back_Plate.png"));
    EXPECT_FALSE(ShowsBackground(m, "Back_Plate.png"));
}

TEST(ReverbTool, ChannelCountsOtherThanOneOrTwoAreUsageErrors) {
    for (const char* n : {"0", "3", "-1", "two", ""}) EXPECT_EQ(RunTool({"editor", PlatePath(), "--channels", n}), 64) << n;
    EXPECT_EQ(RunTool({"editor", PlatePath(), "--channels", "2"}), 0);
    EXPECT_EQ(RunTool({"info", PlatePath(), "--channels", "2"}), 64);
}
#endif

}  // namespace
