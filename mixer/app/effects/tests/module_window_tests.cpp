// The reverb and amp modules in the effect windows, opened through the effect managers on
// the simulated device: the editors, their device values and their presets.
#include <QFile>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#include "dsp/zeffect.h"
#include "dsp/zplugincore.h"
#include "gui/zguieditor.h"
#include "module_editors.h"
#include "qpnpreset/preset_access.h"
#include "settings.h"
#include "support.h"
#include "xh/effect_class_ids.h"
#include "xhclient/elements.h"
#include "xhmodules/dgmeditor.h"

namespace xh::mixer::test {
namespace {

using client::Element;
using Kestrafin::Module::DgmEditor;

// A core in place of the module's own: records the values the effect hands it, one for each
// value the effect stores.
class RecordingCore final : public ZPluginCore {
public:
    explicit RecordingCore(ZEffect* effect) : ZPluginCore(effect) {}
    void SetParameter(int32_t index, float plain) override { stored.emplace_back(index, plain); }
    std::vector<std::pair<int32_t, float>> stored;
};

// Counts the repaint events delivered to a module editor.
class RepaintCounter final : public QObject {
public:
    explicit RepaintCounter(QObject* editor) { editor->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (int(event->type()) == DgmEditor::kRepaintEvent) ++count;
        return false;
    }
};

class ModuleWindowTest : public ModuleFolderTest {
protected:
    Model model;
    Messages messages;
};

TEST_F(ModuleWindowTest, MasterWindowShowsTheHallEditorOnTheDeviceAndFollowsTheReverbType) {
    model.memory->change(Element::FxRevType, 0, 0);
    MasterEffectManager master(model.setup, model.memory.get());
    master.setEditState(6, 2);
    EffectWindow* w = master.currentWindow();
    ASSERT_NE(w, nullptr);
    DgmEditor* hall = editorOf(w, "Kestrafin::Module::DgmReverbHallEditor");
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->size(), QSize(530, 450));
    EXPECT_FLOAT_EQ(plain(hall, 0), float(model.memory->read(Element::FxRevTime, 0)));

    // Turning Reverb Time: the control's gesture writes element 51 on the reverb's channel.
    int32_t minimum = 0, maximum = 0, isSigned = 0;
    ASSERT_EQ(model.memory->GetElementInfo(Element::FxRevTime, &minimum, &maximum, &isSigned), S_OK);
    const int32_t turned = model.memory->read(Element::FxRevTime, 0) == maximum ? minimum : maximum;
    model.memory->log.clear();
    hall->guiEditor()->ValueChanged(0, turned == maximum ? 1.0f : 0.0f);
    EXPECT_EQ(model.memory->log, QStringList{QStringLiteral("set 51/0=%1").arg(turned)});
    EXPECT_EQ(model.memory->read(Element::FxRevTime, 0), turned);
    EXPECT_FLOAT_EQ(plain(hall, 0), float(turned));

    // A change made elsewhere moves the knob.
    const int32_t middle = (minimum + maximum) / 2;
    model.memory->change(Element::FxRevTime, 0, middle);
    pass();
    EXPECT_FLOAT_EQ(plain(hall, 0), float(middle));

    // The device's reverb type 1 swaps the editor for Room's.
    model.memory->change(Element::FxRevType, 0, 1);
    pass();
    EXPECT_NE(editorOf(w, "Kestrafin::Module::DgmReverbRoomEditor"), nullptr);
    master.deleteWindow();
    pass();
}

// The service tells the editor's own observer of the editor's write on the same thread: that
// echo is not applied again, while a change made elsewhere still is.
TEST_F(ModuleWindowTest, AKnobTurnStoresItsValueOnceAndPostsOneRepaint) {
    model.memory->change(Element::FxRevType, 0, 0);
    MasterEffectManager master(model.setup, model.memory.get());
    master.setEditState(6, 2);
    DgmEditor* hall = editorOf(master.currentWindow(), "Kestrafin::Module::DgmReverbHallEditor");
    ASSERT_NE(hall, nullptr);
    pass();
    auto* core = new RecordingCore(hall->effect());  // the effect owns it
    hall->effect()->SetPluginCore(core);
    RepaintCounter repaints(hall);

    int32_t minimum = 0, maximum = 0, isSigned = 0;
    ASSERT_EQ(model.memory->GetElementInfo(Element::FxRevTime, &minimum, &maximum, &isSigned), S_OK);
    const int32_t turned = model.memory->read(Element::FxRevTime, 0) == maximum ? minimum : maximum;
    model.memory->log.clear();
    hall->guiEditor()->ValueChanged(0, turned == maximum ? 1.0f : 0.0f);
    pass();
    EXPECT_EQ(model.memory->log, QStringList{QStringLiteral("set 51/0=%1").arg(turned)});
    EXPECT_EQ(core->stored, (std::vector<std::pair<int32_t, float>>{{0, float(turned)}}));
    EXPECT_EQ(repaints.count, 1);

    core->stored.clear();
    repaints.count = 0;
    const int32_t middle = (minimum + maximum) / 2;
    model.memory->change(Element::FxRevTime, 0, middle);
    pass();
    EXPECT_EQ(core->stored, (std::vector<std::pair<int32_t, float>>{{0, float(middle)}}));
    EXPECT_EQ(repaints.count, 1);
    master.deleteWindow();
    pass();
}

TEST_F(ModuleWindowTest, LeadChannelOpensTheLeadModule) {
    EffectManager manager(model.setup, model.memory.get());
    model.memory->insertQuietly(1, 0);
    manager.changeEffectType(0, 3);  // LEAD
    manager.setEditState(0, 2);
    DgmEditor* lead = editorOf(manager.window(3), "Kestrafin::Module::DgmLeadEditor");
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->size(), QSize(691, 190));
    // Sensitivity, the first pair of LEAD's map, shows the device's value.
    EXPECT_FLOAT_EQ(plain(lead, 0), float(model.memory->read(Element::GtrFxLeadSensitivity, 0)));
    manager.deleteWindows();
    pass();
}

TEST_F(ModuleWindowTest, PresetSavedAndLoadedRewritesTheDeviceValues) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Mine.qpnpreset");
    model.memory->change(Element::FxRevType, 0, 0);
    MasterEffectManager master(model.setup, model.memory.get());
    master.setEditState(6, 2);
    EffectWindow* w = master.currentWindow();
    ASSERT_NE(editorOf(w, "Kestrafin::Module::DgmReverbHallEditor"), nullptr);
    int32_t minimum = 0, maximum = 0, isSigned = 0;
    ASSERT_EQ(model.memory->GetElementInfo(Element::FxRevDecay, &minimum, &maximum, &isSigned), S_OK);
    model.memory->change(Element::FxRevDecay, 0, minimum);
    pass();

    EffectWindow::setFileDialogHook([path](EffectWindow*, bool) { return path; });
    w->fileSave();
    ASSERT_TRUE(QFile::exists(path));
    const Kestrafin::FUID hallId(ids::effects::ProcessorClassId(ids::effects::kHallRow));
    EXPECT_EQ(::mixer::checkPresetClassId(path.toStdString(), hallId), 1);

    model.memory->change(Element::FxRevDecay, 0, maximum);
    pass();
    model.memory->log.clear();
    w->fileOpen();
    EXPECT_EQ(model.memory->read(Element::FxRevDecay, 0), minimum);
    EXPECT_EQ(messages.shown, QStringList());
    master.deleteWindow();
    pass();
}

}  // namespace
}  // namespace xh::mixer::test
