// The Tubeline_CLEAN module as the test host loads it: parameters, texts, the first program,
// the four meters, 64-bit refusal and a state reload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_fixture.h"
#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"
#include "tubeline_module_support.h"
#include "xh/effect_class_ids.h"

using namespace qpn3host;
using namespace tubelinetest;

namespace {

class CleanModule : public qpn3host_test::LoadedModule<> {
protected:
    std::u16string modulePath() const override { return qpn3host_test::besideTests(TUBELINE_CLEAN_FILE); }
};

TEST_F(CleanModule, ParametersTextsAndFirstProgram) {
    EXPECT_EQ(name, "Tubeline CLEAN");
    // Both ids are compared with the CLEAN row of the shared table, so a module built with another
    // model's row fails here.
    EXPECT_TRUE(processorClass == FUID(xh::ids::effects::ProcessorClassId(xh::ids::effects::kCleanRow)));
    EXPECT_TRUE(controllerClass == FUID(xh::ids::effects::ControllerClassId(xh::ids::effects::kCleanRow)));
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    IEditController* c = plugin.getController();
    // The meters are counted as parameters after the twelve controls. A wrong count stops the test
    // before the titles are read by index.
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
    // Streaming the id tells which parameter failed, as the loop gives each case the same source
    // line.
    for (const auto& t : texts) EXPECT_EQ(Text(c, t.id), t.text) << t.id;
    // OUTPUT 127 and 1 as the host shows them.
    c->setParamNormalized(6, 1.0);
    EXPECT_EQ(Text(c, 6), "  0.0dB");
    // OUTPUT runs from 0 to 127, so 1/127 is plain value 1, and 40 log10(1/127) = -84.15 shows as
    // -84.2.
    c->setParamNormalized(6, 1.0 / 127);
    EXPECT_EQ(Text(c, 6), "-84.2dB");
}

TEST_F(CleanModule, ProcessesWithFourMeters) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    // A fatal failure inside a helper only leaves that helper. The wrapper ends this test as well,
    // so the meters below are not compared after a failed run.
    ASSERT_NO_FATAL_FAILURE(ExpectToneMovesFourMeters(plugin));
    IEditController* c = plugin.getController();
    // Reads the meters as the helper's tone run left them; equal values fail too.
    EXPECT_GT(c->getParamNormalized(kFirstMeter), c->getParamNormalized(kFirstMeter + 1));
}

TEST_F(CleanModule, HostBypassPassesEachChannelAsItIs) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    // 11 is the id of BYPASS, the last of the twelve controls.
    ExpectHostBypassPassesEachChannel(plugin, 11);
}

TEST_F(CleanModule, StateReload) {
    std::vector<uint8> processorState, controllerState;
    {
        // This instance lives only inside the braces. It is destroyed before the second one is
        // made, so the values can pass between them only through the saved bytes.
        PluginInstance plugin(module.factory(), processorClass, host, handler);
        ASSERT_TRUE(plugin.isValid());
        // VOLUME runs from 0 to 100, so 0.77 is plain 77 and shows as 7.7.
        plugin.getController()->setParamNormalized(0, 0.77);
        plugin.getController()->setParamNormalized(8, 1.0);
        ASSERT_TRUE(plugin.saveState(processorState, controllerState));
    }
    PluginInstance fresh(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(fresh.isValid());
    IEditController* c = fresh.getController();
    // The new instance must still show the first program's 19 here, which proves that the 7.7
    // below comes from the loaded state.
    EXPECT_EQ(Text(c, 0), "1.9");
    ASSERT_TRUE(fresh.loadState(processorState, &controllerState));
    EXPECT_EQ(Text(c, 0), "7.7");
    // The first program has this list at Off, so "Vib" also has to come from the state.
    EXPECT_EQ(Text(c, 8), "Vib");
}

}  // namespace
