// The Tubeline_CLEAN module as the test host loads it: parameters, texts, the first program,
// the four meters, 64-bit refusal and a state reload.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"
#include "xh/effect_class_ids.h"
#include "xhplat/process.h"

using namespace qpn3host;

namespace {

constexpr double kPi = 3.141592653589793;

std::u16string ModulePath() {
    return xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator + toUtf16(TUBELINE_CLEAN_FILE);
}

constexpr ParamID kFirstMeter = 0x10000000;

class CleanModule : public ::testing::Test {
protected:
    void SetUp() override {
        setModuleAssertMode(AssertMode::kContinue);
        std::string error;
        ASSERT_TRUE(module.load(ModulePath(), &error)) << error;
        const ModuleRecords records = readRecords(module.factory());
        ASSERT_EQ(records.classes.size(), 2u);
        processorClass = FUID::fromTUID(records.classes[0].info.cid);
        controllerClass = FUID::fromTUID(records.classes[1].info.cid);
        name = records.classes[0].info.name;
        host = new HostApplication(false);
        handler = new RecordingComponentHandler;
    }
    void TearDown() override {
        if (handler) handler->release();
        if (host) host->release();
        module.unload();
    }
    static std::string Text(IEditController* c, ParamID id) {
        String128 value{};
        c->getParamStringByValue(id, c->getParamNormalized(id), value);
        return toUtf8(value, 128);
    }

    PluginModule module;
    FUID processorClass;
    FUID controllerClass;
    std::string name;
    HostApplication* host = nullptr;
    RecordingComponentHandler* handler = nullptr;
};

TEST_F(CleanModule, ParametersTextsAndFirstProgram) {
    EXPECT_EQ(name, "Tubeline CLEAN");
    EXPECT_TRUE(processorClass == FUID(xh::ids::effects::ProcessorClassId(xh::ids::effects::kCleanRow)));
    EXPECT_TRUE(controllerClass == FUID(xh::ids::effects::ControllerClassId(xh::ids::effects::kCleanRow)));
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    IEditController* c = plugin.getController();
    ASSERT_EQ(c->getParameterCount(), 12 + 4);  // twelve parameters, four meters
    const char* titles[] = {"VOLUME", "DISTORTION", "TREBLE", "MIDDLE", "BASS", "PRESENCE",
                            "OUTPUT", "BLEND",      "CHORUS", "SPEED",  "DEPTH", "BYPASS"};
    for (int32 i = 0; i < 12; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(c->getParameterInfo(i, &info), kResultOk);
        EXPECT_EQ(toUtf8(info.title, 128), titles[i]);
    }
    // "Init1": 19, 0, 40, 50, 61, 30, 64, 50, Off, 50, 50, 0.
    const struct {
        ParamID id;
        const char* text;
    } texts[] = {{0, "1.9"}, {1, "Off"}, {4, "6.1"}, {6, "-11.9dB"}, {8, "Off"}, {11, "Off"}};
    for (const auto& t : texts) EXPECT_EQ(Text(c, t.id), t.text) << t.id;
    // OUTPUT 127 and 1 as the host shows them.
    c->setParamNormalized(6, 1.0);
    EXPECT_EQ(Text(c, 6), "  0.0dB");
    c->setParamNormalized(6, 1.0 / 127);
    EXPECT_EQ(Text(c, 6), "-84.2dB");
}

TEST_F(CleanModule, ProcessesWithFourMeters) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    ASSERT_EQ(plugin.startProcessing(kSample32, 256, 48000.), kResultOk);
    ProcessBlock block(kSample32, 2, 2, 256);
    double energy = 0;
    for (int b = 0; b < 40; ++b) {
        block.clearOutputs();
        ProcessData& data = block.prepare(256);
        for (int32 s = 0; s < 256; ++s) {
            const double x = 0.3 * std::sin(2 * kPi * 440 * (b * 256 + s) / 48000.);
            block.setInput(0, s, x);
            block.setInput(1, s, 0.5 * x);
        }
        ASSERT_EQ(plugin.process(data), kResultOk);
        for (int32 s = 0; s < 256; ++s) energy += block.output(0, s) * block.output(0, s);
    }
    EXPECT_GT(energy, 1e-6);
    IEditController* c = plugin.getController();
    for (ParamID m = kFirstMeter; m < kFirstMeter + 4; ++m) {
        const double v = c->getParamNormalized(m);
        EXPECT_GT(v, 0.0) << m;
        EXPECT_NEAR(v * 34, std::round(v * 34), 1e-4) << m;  // steps of 1/34
    }
    EXPECT_GT(c->getParamNormalized(kFirstMeter), c->getParamNormalized(kFirstMeter + 1));
    plugin.stopProcessing();
}

TEST_F(CleanModule, HostBypassPassesEachChannelAsItIs) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    ASSERT_EQ(plugin.startProcessing(kSample32, 64, 48000.), kResultOk);
    ProcessBlock block(kSample32, 2, 2, 64);
    plugin.getController()->setParamNormalized(11, 1.0);
    int32 index = 0;
    block.inputChanges()->addParameterData(11, &index)->addPoint(0, 1.0, &index);
    ProcessData& data = block.prepare(64);
    for (int32 s = 0; s < 64; ++s) {
        block.setInput(0, s, 0.25 + s / 512.0);
        block.setInput(1, s, -0.125);
    }
    ASSERT_EQ(plugin.process(data), kResultOk);
    for (int32 s = 0; s < 64; ++s) {
        EXPECT_EQ(block.output(0, s), block.input(0, s)) << s;
        EXPECT_EQ(block.output(1, s), block.input(1, s)) << s;
    }
    plugin.stopProcessing();
}

TEST_F(CleanModule, StateReload) {
    std::vector<uint8> processorState, controllerState;
    {
        PluginInstance plugin(module.factory(), processorClass, host, handler);
        ASSERT_TRUE(plugin.isValid());
        plugin.getController()->setParamNormalized(0, 0.77);
        plugin.getController()->setParamNormalized(8, 1.0);
        ASSERT_TRUE(plugin.saveState(processorState, controllerState));
    }
    PluginInstance fresh(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(fresh.isValid());
    IEditController* c = fresh.getController();
    EXPECT_EQ(Text(c, 0), "1.9");
    ASSERT_TRUE(fresh.loadState(processorState, &controllerState));
    EXPECT_EQ(Text(c, 0), "7.7");
    EXPECT_EQ(Text(c, 8), "Vib");
}

}  // namespace
