// The three reverb modules loaded by the test host through their factory exports.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"
#include "xh/effect_class_ids.h"
#include "xhplat/process.h"

using namespace qpn3host;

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
    return xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator +
           toUtf16(std::string(file) + SORVO_MODULE_SUFFIX);
}

class ReverbModule : public ::testing::TestWithParam<ModuleCase> {
protected:
    void SetUp() override {
        setModuleAssertMode(AssertMode::kContinue);
        std::string error;
        ASSERT_TRUE(module.load(ModulePath(GetParam().file), &error)) << error;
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

    static void automate(PluginInstance& plugin, ProcessBlock& block, ParamID id, double value) {
        plugin.getController()->setParamNormalized(id, value);
        int32 index = 0;
        block.inputChanges()->addParameterData(id, &index)->addPoint(0, value, &index);
    }

    PluginModule module;
    FUID processorClass;
    FUID controllerClass;
    std::string name;
    HostApplication* host = nullptr;
    RecordingComponentHandler* handler = nullptr;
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

INSTANTIATE_TEST_SUITE_P(Types, ReverbModule, ::testing::ValuesIn(kModules),
                         [](const auto& info) { return std::string(info.param.file); });

}  // namespace
