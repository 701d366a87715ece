// The gain product built as plug-in modules, one per channel setting, loaded by the test
// host through their factory exports: automation and MIDI reach the audio, meters follow the
// output, the state round-trips and a cut state keeps the old values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gainproduct.h"
#include "module_fixture.h"
#include "qpn3host/memorystream.h"
#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"

using namespace qpn3host;
using qpn3host_test::automate;

namespace {

class GainModule : public qpn3host_test::LoadedModule<::testing::TestWithParam<int>> {
protected:
    std::u16string modulePath() const override {
        return qpn3host_test::besideTests(QGAIN_MODULE_PREFIX + std::to_string(GetParam()) + QGAIN_MODULE_SUFFIX);
    }
    int32 channels() const { return GetParam() == 0 ? 1 : 2; }

    double runBlock(PluginInstance& plugin, ProcessBlock& block, double input) {
        block.clearOutputs();
        ProcessData& data = block.prepare(16);
        for (int32 c = 0; c < channels(); ++c)
            for (int32 s = 0; s < 16; ++s) block.setInput(c, s, input);
        EXPECT_EQ(plugin.process(data), kResultOk);
        block.inputChanges()->clearQueues();
        block.inputEvents()->clear();
        return block.output(channels() - 1, 15);
    }
};

TEST_P(GainModule, AutomationMidiAndMetersEndToEnd) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    ASSERT_EQ(plugin.startProcessing(kSample32, 16, 48000.), kResultOk);
    ProcessBlock block(kSample32, channels(), channels(), 16);
    IEditController* controller = plugin.getController();

    EXPECT_NEAR(runBlock(plugin, block, 0.25), 0.25, 1e-7);
    // Gain 0.625 = +6 dB: 0.25 x 10^(6/20) = 0.49881.
    automate(plugin, block, qgain::kGain, 0.625);
    const double loud = 0.25 * std::pow(10.0, 6.0 / 20.0);
    EXPECT_NEAR(runBlock(plugin, block, 0.25), loud, 1e-6);
    // Meters reach the controller as output changes: input 0.25, output 0.49881.
    EXPECT_NEAR(controller->getParamNormalized(0x10000000), 0.25, 1e-7);
    EXPECT_NEAR(controller->getParamNormalized(0x10000001), loud, 1e-6);
    // Invert: the same level, the other sign; the meters show the level.
    automate(plugin, block, qgain::kMode, 1.0);
    EXPECT_NEAR(runBlock(plugin, block, 0.25), -loud, 1e-6);
    EXPECT_NEAR(controller->getParamNormalized(0x10000001), loud, 1e-6);
    // Bypass: the input as it is, though the gain is still set.
    automate(plugin, block, qgain::kBypass, 1.0);
    EXPECT_EQ(runBlock(plugin, block, 0.25), 0.25);
    automate(plugin, block, qgain::kBypass, 0.0);
    EXPECT_NEAR(runBlock(plugin, block, 0.25), -loud, 1e-6);

    if (GetParam() == 2) {
        // Controller 7 at 0.5: 63 / 127 of the level; then a bend, which the gain ignores.
        int32 index = 0;
        block.inputChanges()->addParameterData(0x20000007, &index)->addPoint(0, 0.5, &index);
        block.inputChanges()->addParameterData(0x20000081, &index)->addPoint(0, 0.5, &index);
        EXPECT_NEAR(runBlock(plugin, block, 0.25), -loud * 63.0 / 127.0, 1e-6);
        EXPECT_NEAR(controller->getParamNormalized(0x10000001), loud * 63.0 / 127.0, 1e-6);
    }
    plugin.stopProcessing();
}

TEST_P(GainModule, StateRoundTripsAndACutStateKeepsTheOldValues) {
    std::vector<uint8> processorState, controllerState;
    {
        PluginInstance plugin(module.factory(), processorClass, host, handler);
        ASSERT_TRUE(plugin.isValid());
        plugin.getController()->setParamNormalized(qgain::kGain, 0.75);
        plugin.getController()->setParamNormalized(qgain::kDrive, 0.25);
        ASSERT_TRUE(plugin.saveState(processorState, controllerState));
    }
    // 4 header bytes, 22 values, the 8-byte chunk; the controller keeps no state.
    ASSERT_EQ(processorState.size(), 4u + 4u * 22u + 8u);
    EXPECT_TRUE(controllerState.empty());

    PluginInstance fresh(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(fresh.isValid());
    IEditController* controller = fresh.getController();
    EXPECT_EQ(controller->getParamNormalized(qgain::kGain), 0.5);
    ASSERT_TRUE(fresh.loadState(processorState, &controllerState));
    EXPECT_EQ(controller->getParamNormalized(qgain::kGain), 0.75);
    EXPECT_EQ(controller->getParamNormalized(qgain::kDrive), 0.25);
    // Drive 6 dB moved make-up to -6 dB = 0.375, and the state kept it.
    EXPECT_EQ(controller->getParamNormalized(qgain::kMakeup), 0.375);

    controller->setParamNormalized(qgain::kGain, 0.25);
    std::vector<uint8> cut(processorState.begin(), processorState.begin() + 4 + 4 * 10 + 1);
    EXPECT_FALSE(fresh.loadState(cut, nullptr));
    std::vector<uint8> now, unused;
    ASSERT_TRUE(fresh.saveState(now, unused));
    EXPECT_EQ(now[4], 0x3E);  // 0.25f = 0x3E800000: the gain set before the cut state
    EXPECT_EQ(now[5], 0x80);
}

TEST_P(GainModule, BusesAndParametersAsTheHostSeesThem) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    const char* names[] = {"Adapter Gain Mono", "Adapter Gain Stereo", "Adapter Gain Flex"};
    EXPECT_EQ(name, names[GetParam()]);
    IComponent* component = plugin.getComponent();
    BusInfo info{};
    ASSERT_EQ(component->getBusInfo(kAudio, kInput, 0, &info), kResultOk);
    EXPECT_EQ(info.channelCount, channels());
    EXPECT_EQ(component->getBusCount(kEvent, kInput), GetParam() == 2 ? 1 : 0);
    EXPECT_EQ(plugin.getController()->getParameterCount(), GetParam() == 2 ? 154 : 24);
}

INSTANTIATE_TEST_SUITE_P(Settings, GainModule, ::testing::Values(0, 1, 2));

}  // namespace
