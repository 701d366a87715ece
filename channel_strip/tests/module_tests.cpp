// The channel-strip modules loaded by the test host through their factory exports: the
// parameters and texts a host sees, the Bypass links through the controller, an automated
// Morph moving the 17 morphed parameters, the state saved and loaded again, and the editor
// of each layout opened and painted by the test host's tool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "module_fixture.h"
#include "module_tool_support.h"
#include "qpn3host/editorsession.h"
#include "qpn3host/memorystream.h"
#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"
#include "qpn3host/wavfile.h"
#include "tests/edit_gestures.h"
#include "xh/art/art.h"
#include "xh/art/png_image.h"
#include "xhplat/process.h"

using namespace qpn3host;

namespace {

struct Layout {
    const char* file;
    const char* name;
    int32 channels;
    const char* processorDigits;   // "QPN", the id and "xh ch str" of the alternate name
    const char* controllerDigits;  // "QPE" in place of "QPN"
};

// The 92 bytes before the strip's own chunk: "0000" and 22 big-endian values.
constexpr size_t kChunkStart = 4 + 4 * 22;

float ValueInState(const std::vector<uint8>& state, int32 id) {
    const size_t at = 4 + 4 * size_t(id);
    const uint32_t bits = uint32_t(state[at]) << 24 | uint32_t(state[at + 1]) << 16 | uint32_t(state[at + 2]) << 8 |
                          uint32_t(state[at + 3]);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

class StripModule : public qpn3host_test::LoadedModule<::testing::TestWithParam<Layout>> {
protected:
    std::u16string modulePath() const override {
        return qpn3host_test::besideTests(std::string(GetParam().file) + CHSTRIP_MODULE_SUFFIX);
    }

    std::string text(IEditController* controller, ParamID id, double value) {
        String128 s{};
        EXPECT_EQ(controller->getParamStringByValue(id, value, s), kResultOk);
        return toUtf8(s, 128);
    }
};

TEST_P(StripModule, ClassIdsFromTheAlternateName) {
    char digits[33] = {};
    processorClass.toString(digits);
    EXPECT_STREQ(digits, GetParam().processorDigits);
    controllerClass.toString(digits);
    EXPECT_STREQ(digits, GetParam().controllerDigits);
}

TEST_P(StripModule, ParametersAndTextsAsTheHostSeesThem) {
    EXPECT_EQ(name, GetParam().name);
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    IEditController* controller = plugin.getController();
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(20, &info), kResultOk);
    EXPECT_EQ(toUtf8(info.title, 128), "Morph");
    EXPECT_EQ(text(controller, 3, 1.0), " INF");    // Ratio step 120
    EXPECT_EQ(text(controller, 15, 1.0), " 1.00k");  // Low F step 72 = 1000 Hz
    EXPECT_EQ(text(controller, 0, 0.5), " 5.00");    // Drive step 100
    // Init1: drive 0.5, Morph 0, no bypass.
    EXPECT_EQ(controller->getParamNormalized(0), 0.5);
    EXPECT_EQ(controller->getParamNormalized(20), 0.0);
    EXPECT_EQ(controller->getParamNormalized(21), 0.0);
    BusInfo bus{};
    ASSERT_EQ(plugin.getComponent()->getBusInfo(kAudio, kInput, 0, &bus), kResultOk);
    EXPECT_EQ(bus.channelCount, GetParam().channels);
}

TEST_P(StripModule, BypassLinksReachTheHost) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    IEditController* controller = plugin.getController();
    controller->setParamNormalized(21, 1.0);
    EXPECT_EQ(controller->getParamNormalized(18), 1.0);
    EXPECT_EQ(controller->getParamNormalized(19), 1.0);
    controller->setParamNormalized(18, 0.0);
    EXPECT_EQ(controller->getParamNormalized(21), 0.0);
    EXPECT_EQ(controller->getParamNormalized(19), 1.0);
    controller->setParamNormalized(18, 1.0);
    EXPECT_EQ(controller->getParamNormalized(21), 1.0);
}

// Morph 8 of 120 moves Attack to 173 of 57..283 (116/226) and Release to 164 of 24..300
// (140/276); Knee stays 1 (0.5) and Total Gain 180 of 0..360 (0.5).
void ExpectMorph8(float attack, float release, float knee, float total) {
    EXPECT_FLOAT_EQ(attack, 116.0f / 226.0f);
    EXPECT_FLOAT_EQ(release, 140.0f / 276.0f);
    EXPECT_FLOAT_EQ(knee, 0.5f);
    EXPECT_FLOAT_EQ(total, 0.5f);
}

TEST_P(StripModule, RealtimeAutomationMorphsThroughTheControllerAndTellsTheHost) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    ASSERT_EQ(plugin.startProcessing(kSample32, 32, 48000.), kResultOk);
    IEditController* controller = plugin.getController();
    handler->calls.clear();
    // As a host plays automation: the controller first, then the point with the block.
    controller->setParamNormalized(20, 8.0 / 120.0);
    ProcessBlock block(kSample32, GetParam().channels, GetParam().channels, 32);
    int32 index = 0;
    block.inputChanges()->addParameterData(20, &index)->addPoint(0, 8.0 / 120.0, &index);
    ASSERT_EQ(plugin.process(block.prepare(32)), kResultOk);
    plugin.stopProcessing();
    ExpectMorph8(float(controller->getParamNormalized(1)), float(controller->getParamNormalized(2)),
                 float(controller->getParamNormalized(4)), float(controller->getParamNormalized(17)));
    // Attack and Release changed, so the host heard of them.
    int edits = 0;
    for (const std::string& call : handler->calls)
        if (call.rfind("performEdit 1 ", 0) == 0 || call.rfind("performEdit 2 ", 0) == 0) ++edits;
    EXPECT_EQ(edits, 2);
}

TEST_P(StripModule, OfflineAutomationMorphsOnTheAudioThreadAndTheStateReloads) {
    std::vector<uint8> processorState, controllerState;
    {
        PluginInstance plugin(module.factory(), processorClass, host, handler);
        ASSERT_TRUE(plugin.isValid());
        ASSERT_EQ(plugin.startProcessing(kSample32, 32, 48000., kOffline), kResultOk);
        ProcessBlock block(kSample32, GetParam().channels, GetParam().channels, 32);
        int32 index = 0;
        block.inputChanges()->addParameterData(20, &index)->addPoint(0, 8.0 / 120.0, &index);
        handler->calls.clear();
        ASSERT_EQ(plugin.process(block.prepare(32, kOffline)), kResultOk);
        // The block's morph reaches neither the controller nor the host from the audio thread.
        EXPECT_TRUE(handler->calls.empty());
        plugin.stopProcessing();
        ASSERT_TRUE(plugin.saveState(processorState, controllerState));
    }
    ASSERT_EQ(processorState.size(), kChunkStart + 720);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&processorState[kChunkStart]), 4), "CHST");
    ExpectMorph8(ValueInState(processorState, 1), ValueInState(processorState, 2), ValueInState(processorState, 4),
                 ValueInState(processorState, 17));
    EXPECT_FLOAT_EQ(ValueInState(processorState, 20), 8.0f / 120.0f);

    PluginInstance fresh(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(fresh.isValid());
    ASSERT_TRUE(fresh.loadState(processorState, &controllerState));
    IEditController* controller = fresh.getController();
    EXPECT_FLOAT_EQ(float(controller->getParamNormalized(1)), 116.0f / 226.0f);
    EXPECT_FLOAT_EQ(float(controller->getParamNormalized(20)), 8.0f / 120.0f);
    std::vector<uint8> again, unused;
    ASSERT_TRUE(fresh.saveState(again, unused));
    EXPECT_EQ(again, processorState);
}

// Opened, clicked and closed five times: each new editor takes the Compressor Bypass click.
TEST_P(StripModule, EditorReopensAndTakesInput) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    EditorSession session(plugin.getController(), &host->runLoop());
    for (int round = 0; round < 5; ++round) {
        std::string error;
        ASSERT_TRUE(session.open(error)) << error;
        EXPECT_EQ(session.size().getWidth(), 560);
        handler->calls.clear();
        session.mouseDown(30, 283, 0x2);
        session.mouseUp(30, 283, 0x2);
        session.idle(100);
        ASSERT_FALSE(handler->calls.empty()) << round;
        EXPECT_EQ(handler->calls.front(), "beginEdit 19");
        session.close();
    }
}

// A Morph step opens automatic gestures on the morphed parameters; a wheel turn on one of them
// (Low Frequency, 8) inside the 2 s hold takes that gesture over. Then runs of mixed actions:
// every beginEdit the host sees has exactly one endEdit of its parameter.
TEST_P(StripModule, EditGesturesStayBalanced) {
    const OpenEditor editor = openEditor();
    ASSERT_TRUE(editor.session);
    EditorSession& session = *editor.session;
    session.mouseMove(278, 272, 0);
    session.idle(30);
    session.wheel(278, 272, 1);
    session.mouseMove(116, 224, 0);
    session.idle(30);
    session.wheel(116, 224, -5);
    session.idle(2100);
#if !defined(_WIN32)
    // Under Windows the editor hovers where the system's pointer is, not at the session's
    // moves, so the wheel turns reach these knobs only here.
    EXPECT_EQ(edit_gestures::Count(handler->calls, "beginEdit 20"), 1);
    EXPECT_EQ(edit_gestures::Count(handler->calls, "beginEdit 8"), 1);
#endif
    EXPECT_EQ(edit_gestures::Unbalanced(handler->calls), "");
    for (unsigned seed = 1; seed <= 8; ++seed) {
        handler->calls.clear();
        edit_gestures::MixedActions(session, 560, 315, seed, 300);
        session.idle(2100);
        EXPECT_EQ(edit_gestures::Unbalanced(handler->calls), "") << "seed " << seed;
    }
}

#if !defined(_WIN32)
// A wheel over a knob reaches it with no idle step since the mouse came: over Mid Q (14,
// 12 of 60) the first notch opens its guide and the second turns it to 13 of 60, one
// gesture that the next move ends. Then High F (10) takes the wheel at once, not Mid Q.
// Linux only: under Windows the wheel is where the system's pointer is, which other tests
// running at the same time may move.
TEST_P(StripModule, TheWheelTurnsTheKnobUnderItWithoutAnIdleStep) {
    const OpenEditor editor = openEditor();
    ASSERT_TRUE(editor.session);
    EditorSession& session = *editor.session;
    EXPECT_EQ(session.wheel(393, 159, 1), kResultTrue);
    EXPECT_TRUE(handler->calls.empty());
    EXPECT_EQ(session.wheel(393, 159, 1), kResultTrue);
    session.mouseMove(480, 177, 0);
    ASSERT_EQ(handler->calls.size(), 3u);
    EXPECT_EQ(handler->calls[0], "beginEdit 14");
    EXPECT_EQ(handler->calls[1].rfind("performEdit 14 ", 0), 0u);
    EXPECT_FLOAT_EQ(std::stof(handler->calls[1].substr(15)), 13.0f / 60.0f);
    EXPECT_EQ(handler->calls[2], "endEdit 14");
    handler->calls.clear();
    session.wheel(480, 177, 1);
    EXPECT_EQ(session.wheel(480, 177, 1), kResultTrue);
    ASSERT_FALSE(handler->calls.empty());
    EXPECT_EQ(handler->calls[0], "beginEdit 10");
}

// The test host's tool paints the editor. Linux only: the pictures come from the headless
// windows, and the art's own PNGs are at hand to compare.
xh::art::PngImage PaintedByTool(const char* file) {
    const std::string module = qpn3host_test::besideTestsUtf8(std::string(file) + CHSTRIP_MODULE_SUFFIX);
    const std::string png = qpn3host_test::besideTestsUtf8(std::string(file) + " editor.png");
    EXPECT_EQ(qpn3host_test::runTool(QPN3HOST_TOOL_PATH, {"editor", module, "--do", "png " + png}), 0);
    return qpn3host_test::readPng(png);
}

// The EQ meters' places: the left one (504..509) of the stereo layout, which the mono layout
// covers with "klcs_bak_met_eq.png" (at 501, 58), and the right one (512..517), which both
// show. A meter at rest shows its film's frame 0.
TEST_P(StripModule, ToolPaintsTheEqMetersOfTheLayout) {
    const xh::art::PngImage painted = PaintedByTool(GetParam().file);
    ASSERT_EQ(painted.width, 560);
    ASSERT_EQ(painted.height, 315);
    xh::art::PngImage cover;
    ASSERT_TRUE(xh::art::decodePng(xh::art::pngData("klcs_bak_met_eq.png"), cover));
    bool covered = true;
    for (int32_t y = 0; y < cover.height; ++y)
        for (int32_t x = 0; x < cover.width; ++x)
            if (!(painted.at(501 + x, 58 + y) == cover.at(x, y))) covered = false;
    const bool stereo = GetParam().channels == 2;
    EXPECT_EQ(covered, !stereo);
    const xh::art::ImageInfo* meter = xh::art::findImage("klcs_lmt_eq.png");
    const xh::art::PixelReader read = [&](int32_t x, int32_t y) { return painted.at(x, y).rgb(); };
    EXPECT_EQ(xh::art::frameAround(*meter, 506, 95, read), stereo ? 0 : -1);
    EXPECT_EQ(xh::art::frameAround(*meter, 514, 95, read), 0);
}

// Automated Bypass reaches the open editor on its own idle step (the block's audio thread
// never calls it): the compressor section then looks as an editor opened afterwards draws
// it, covered and disabled.
TEST_P(StripModule, BypassFromABlockCoversTheEditorOnItsIdleStep) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    ASSERT_EQ(plugin.startProcessing(kSample32, 32, 48000.), kResultOk);
    EditorSession session(plugin.getController(), &host->runLoop());
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    // The compressor section: 27, 57 to 236, 233.
    auto section = [&] {
        Picture p;
        EXPECT_TRUE(session.paint(p));
        std::vector<uint8> pixels;
        for (int32_t y = 57; y < 233; ++y) {
            const auto row = p.rgba.begin() + std::ptrdiff_t((size_t(y) * size_t(p.width) + 27) * 4);
            pixels.insert(pixels.end(), row, row + 209 * 4);
        }
        return pixels;
    };
    const std::vector<uint8> active = section();
    // As a host plays automation: the controller first, then the point with the block.
    plugin.getController()->setParamNormalized(21, 1.0);
    std::thread audio([&] {
        ProcessBlock block(kSample32, GetParam().channels, GetParam().channels, 32);
        int32 index = 0;
        block.inputChanges()->addParameterData(21, &index)->addPoint(0, 1.0, &index);
        EXPECT_EQ(plugin.process(block.prepare(32)), kResultOk);
    });
    audio.join();
    session.idle(100);
    const std::vector<uint8> bypassed = section();
    EXPECT_NE(bypassed, active);
    session.close();
    ASSERT_TRUE(session.open(error)) << error;
    EXPECT_EQ(section(), bypassed);
    session.close();
    plugin.stopProcessing();
}
#endif

INSTANTIATE_TEST_SUITE_P(Layouts, StripModule,
                         ::testing::Values(Layout{"Kaleo_Strip_m", "Kaleo Strip [m]", 1,
                                                  "51504E6373744D786820636820737472",
                                                  "5150456373744D786820636820737472"},
                                           Layout{"Kaleo_Strip_s", "Kaleo Strip [s]", 2,
                                                  "51504E63737453786820636820737472",
                                                  "51504563737453786820636820737472"}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.channels == 1 ? "Mono" : "Stereo");
                         });

}  // namespace
