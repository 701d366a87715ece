// The high-gain Tubeline modules as the test host loads them: parameter titles, the first
// program's texts, processing with four meters, host bypass and a state reload; and the
// editors of all four models keeping their edit gestures balanced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_fixture.h"
#include "qpn3host/editorsession.h"
#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"
#include "tests/edit_gestures.h"
#include "tubeline_module_support.h"
#include "xh/effect_class_ids.h"

using namespace qpn3host;
using namespace tubelinetest;

namespace {

struct TextCase {
    ParamID id;
    const char* text;
};

struct ModelCase {
    const char* file;
    const char* name;
    std::vector<const char*> titles;  // the last one is BYPASS
    std::vector<TextCase> init;       // "Init1" as the host shows it
    ParamID listId;                   // a type list set away from "Init1" before saving
    double listValue;
    const char* listText;
    xh::ids::effects::EffectRow classRow;
};

std::vector<ModelCase> Models() {
    return {
        // DRIVE "Init1": Vintage2, 75, 40, 80, 50, 40, 90, 43, Off; OUTPUT 43:
        // 40 log10(43/127) = -18.8 dB.
        {TUBELINE_DRIVE_FILE, "Tubeline DRIVE",
         {"AMP TYPE", "GAIN", "MASTER", "TREBLE", "MIDDLE", "BASS", "PRESENCE", "OUTPUT", "BYPASS"},
         {{0, "Vintage2"}, {1, "7.5"}, {6, "9.0"}, {7, "-18.8dB"}, {8, "Off"}},
         0, 1.0, "Modern2", xh::ids::effects::kDriveRow},
        // LEAD "Init1": High, 100, 49, 30, 80, 66, 29, 42, Off; OUTPUT 42:
        // 40 log10(42/127) = 40 (-0.48056) = -19.2 dB.
        {TUBELINE_LEAD_FILE, "Tubeline LEAD",
         {"TYPE", "GAIN", "MASTER", "TREBLE", "MIDDLE", "BASS", "PRESENCE", "OUTPUT", "BYPASS"},
         {{0, "High"}, {1, "10.0"}, {6, "2.9"}, {7, "-19.2dB"}, {8, "Off"}},
         0, 1.0, "Low", xh::ids::effects::kLeadRow},
        // CRUNCH "Init1": Bright, 46, 53, 70, 47, 28, 47, Off; OUTPUT 47:
        // 40 log10(47/127) = 40 (-0.43168) = -17.3 dB.
        {TUBELINE_CRUNCH_FILE, "Tubeline CRUNCH",
         {"TYPE", "GAIN", "TREBLE", "MIDDLE", "BASS", "PRESENCE", "OUTPUT", "BYPASS"},
         {{0, "Bright"}, {1, "4.6"}, {5, "2.8"}, {6, "-17.3dB"}, {7, "Off"}},
         0, 0.0, "Normal", xh::ids::effects::kCrunchRow},
    };
}

class ModelModule : public qpn3host_test::LoadedModule<::testing::TestWithParam<ModelCase>> {
protected:
    std::u16string modulePath() const override { return qpn3host_test::besideTests(GetParam().file); }
};

TEST_P(ModelModule, ParametersTextsAndFirstProgram) {
    const ModelCase& m = GetParam();
    EXPECT_EQ(name, m.name);
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    IEditController* c = plugin.getController();
    const int32 n = int32(m.titles.size());
    ASSERT_EQ(c->getParameterCount(), n + 4);  // the parameters and four meters
    for (int32 i = 0; i < n; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(c->getParameterInfo(i, &info), kResultOk);
        EXPECT_EQ(toUtf8(info.title, 128), m.titles[std::size_t(i)]);
    }
    for (const TextCase& t : m.init) EXPECT_EQ(Text(c, t.id), t.text) << t.id;
}

// The factory lists the model's own row ("dg02" for CRUNCH, "dg03" LEAD, "dg04" DRIVE).
TEST_P(ModelModule, ClassIdsAreTheEffectTableRow) {
    EXPECT_TRUE(processorClass == FUID(xh::ids::effects::ProcessorClassId(GetParam().classRow)));
    EXPECT_TRUE(controllerClass == FUID(xh::ids::effects::ControllerClassId(GetParam().classRow)));
}

TEST_P(ModelModule, ProcessesWithFourMetersAndHostBypass) {
    PluginInstance plugin(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(plugin.isValid());
    ASSERT_NO_FATAL_FAILURE(ExpectToneMovesFourMeters(plugin));
    ExpectHostBypassPassesEachChannel(plugin, ParamID(GetParam().titles.size() - 1));
}

TEST_P(ModelModule, StateReload) {
    const ModelCase& m = GetParam();
    std::vector<uint8> processorState, controllerState;
    {
        PluginInstance plugin(module.factory(), processorClass, host, handler);
        ASSERT_TRUE(plugin.isValid());
        plugin.getController()->setParamNormalized(1, 0.77);
        plugin.getController()->setParamNormalized(m.listId, m.listValue);
        ASSERT_TRUE(plugin.saveState(processorState, controllerState));
    }
    PluginInstance fresh(module.factory(), processorClass, host, handler);
    ASSERT_TRUE(fresh.isValid());
    IEditController* c = fresh.getController();
    const std::string before = Text(c, 1);
    ASSERT_TRUE(fresh.loadState(processorState, &controllerState));
    EXPECT_EQ(Text(c, 1), "7.7") << before;
    EXPECT_EQ(Text(c, m.listId), m.listText);
}

INSTANTIATE_TEST_SUITE_P(Tubeline, ModelModule, ::testing::ValuesIn(Models()),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                             std::string n = info.param.name;
                             return n.substr(n.find(' ') + 1);
                         });

// The editors of all four models under runs of mixed actions: every beginEdit the host sees
// has exactly one endEdit of its parameter.
class AmpEditorModule : public qpn3host_test::LoadedModule<::testing::TestWithParam<const char*>> {
protected:
    std::u16string modulePath() const override { return qpn3host_test::besideTests(GetParam()); }
};

TEST_P(AmpEditorModule, EditGesturesStayBalanced) {
    const OpenEditor editor = openEditor();
    ASSERT_TRUE(editor.session);
    EditorSession& session = *editor.session;
    const ViewRect size = session.size();
    for (unsigned seed = 1; seed <= 4; ++seed) {
        handler->calls.clear();
        edit_gestures::MixedActions(session, size.getWidth(), size.getHeight(), seed, 300);
        session.idle(2100);
        EXPECT_FALSE(handler->calls.empty()) << "seed " << seed << " edited nothing";
        EXPECT_EQ(edit_gestures::Unbalanced(handler->calls), "") << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Tubeline, AmpEditorModule,
                         ::testing::Values(TUBELINE_CLEAN_FILE, TUBELINE_DRIVE_FILE, TUBELINE_LEAD_FILE,
                                           TUBELINE_CRUNCH_FILE),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             return n.substr(9, n.find('.') - 9);
                         });

}  // namespace
