// The channel-strip module in the mixer's effect windows on the simulated device, with the
// amp and reverb modules beside it: the strip's DSP unit, the stereo look of a linked pair,
// presets across channels, morph data and meter frames, and a shut-down with every window
// open.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstring>
#include <functional>

#include "custom_combo_box.h"
#include "dsp/zeffect.h"
#include "dsp/zvubuffer.h"
#include "embedded_device.h"
#include "gui/zguieditor.h"
#include "klmd_manager.h"
#include "module_editors.h"
#include "qpn3host/pluginmodule.h"
#include "qpnpreset/preset_access.h"
#include "settings.h"
#include "support.h"
#include "xh/effect_class_ids.h"
#include "xhclient/elements.h"
#include "xhmodules/dgm_kaleofx_editor.h"
#include "xhplat/process.h"
#include "xhplat/text.h"
#include "zdgm_filedialog.h"

namespace xh::mixer::test {
namespace {

using client::Element;
using Kestrafin::Module::DgmEditor;
using Kestrafin::Module::DgmKaleoFxEditor;

// Runs the real modules in effect windows against an embedded device, in both directions. An edit
// goes from the editor into the model's memory and on to the device's hub, while a simulated
// change or meter frame comes back the other way. The manager gives the DSP unit of an input, and
// the strip's elements are addressed by that unit, not by the input. The model's side can be
// checked at once, but what crosses to or from the device arrives later and is waited for.
// Managers and their windows must go before the model.
constexpr const char* kStripClass = "Kestrafin::Module::DgmKaleoFxEditor";

// Reads the first `count` values of the effect's meter buffer, at most four, the size of the
// array. Entries beyond `count` stay 0, and without a buffer all of them do, so a missing buffer
// shows as silent meters.
std::array<float, 4> meters(DgmEditor* editor, int count) {
    ZVuBuffer* vu = nullptr;
    editor->effect()->QueryObject(kZEffectVuBuffer, &vu);
    std::array<float, 4> out{};
    for (int i = 0; i < count && vu; ++i) out[size_t(i)] = vu->GetValue(i);
    return out;
}

std::string idText(const Kestrafin::FUID* id) {
    // Room for 32 characters and the closing zero. A null id gives an empty string, which matches
    // no class id.
    char text[33] = {};
    if (id) id->toString(text);
    return text;
}

// Parameter -> element of the channel strip, with each element's maximum.
struct StripPair {
    // The parameter's number in the module, which does not run in step with the elements: element
    // 28 is parameter 19, and 29 is parameter 0.
    int index;
    uint16_t element;
    // The plain value the element takes when the parameter's normalized value is 1.
    int32_t maximum;
};
// In element order, 28 to 48 without a gap; the parameters 0 to 20 each appear once.
constexpr StripPair kStripPairs[] = {
    {19, 28, 1},   {0, 29, 200},  {1, 30, 283},  {2, 31, 300},  {3, 32, 120},  {4, 33, 2},    {5, 34, 200},
    {6, 35, 200},  {7, 36, 124},  {8, 37, 360},  {9, 38, 60},   {20, 39, 120}, {18, 40, 1},   {10, 41, 124},
    {11, 42, 360}, {12, 43, 124}, {13, 44, 360}, {14, 45, 60},  {15, 46, 72},  {16, 47, 360}, {17, 48, 360}};

class StripModuleTest : public ModuleFolderTest {
protected:
    void SetUp() override {
        ModuleFolderTest::SetUp();
        // The device has to run before the model connects to it.
        ASSERT_EQ(device.start(), S_OK);
        device.hub()->SetSimulatedMeterPace(0);  // meter frames only as the tests send them
        model = std::make_unique<Model>();
        ASSERT_EQ(model->memory->Connect(), S_OK);
        void* service = nullptr;
        // The query hands out a counted reference, which the Release below gives back.
        ASSERT_EQ(model->memory->QueryInterface(client::kIID_IModelService, &service), S_OK);
        static_cast<client::IModelService*>(service)->SendControlSwitchOn();
        static_cast<client::IModelService*>(service)->Release();
    }
    void TearDown() override {
        // TearDown runs even when an ASSERT in SetUp stopped it before the model was made, hence
        // the check.
        if (model) model->memory->Disconnect();
        model.reset();
        // Last, so that warnings raised while disconnecting are counted too.
        ModuleFolderTest::TearDown();
    }
    // Input ch (0 to 3) with a channel strip in the given DSP unit.
    void insertStrip(int ch) { model->memory->insertQuietly(0, uint32_t(ch)); }
    // Asks the device's hub, not the model's memory, so it tells whether a write really got
    // across. It stays -1 when the hub fills in nothing.
    int32_t deviceValue(uint16_t element, uint16_t channel) {
        int32_t v = -1;
        device.hub()->SimulatedValue(element, channel, &v);
        return v;
    }

    // Declared before the model, so it is destroyed after it.
    EmbeddedDevice device;
    // A pointer, because the model is made only once the device has started.
    std::unique_ptr<Model> model;
    Messages messages;
};

TEST_F(StripModuleTest, InputOnesStripEditsItsDspUnitAndFollowsTheDevice) {
    // A second strip makes the unit matter: the edits have to carry input 1's unit and not the
    // other strip's.
    insertStrip(1);
    insertStrip(0);
    EffectManager manager(model->setup, model->memory.get());
    // The unit the device gave input 1's strip, as its insert element says.
    const int unit = manager.effectUnitIndex(0);
    ASSERT_NE(unit, manager.effectUnitIndex(1));
    manager.setEditState(0, 2);
    auto* strip = editorOf<DgmKaleoFxEditor>(manager.window(0), kStripClass);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->size(), QSize(560, 315));
    EXPECT_FALSE(strip->isStereo());

    // Each knob's edit writes its element on that unit, and the device gets it.
    for (const StripPair& p : kStripPairs) {
        SCOPED_TRACE(p.element);
        // Cleared for each pair, so the comparison also catches a second write caused by the same
        // edit.
        model->memory->log.clear();
        // The full normalized value must come out as the element's maximum: parameter 1 at 1.0
        // logs "set 30/<unit>=283".
        strip->guiEditor()->GetEditorWrapper()->EditParameter(p.index, 1.0f);
        EXPECT_EQ(model->memory->log, QStringList{QStringLiteral("set %1/%2=%3").arg(p.element).arg(unit).arg(p.maximum)});
        EXPECT_FLOAT_EQ(plain(strip, p.index), float(p.maximum));
    }
    // The log shows only the mixer's side. The device gets the value a little later, so this
    // waits.
    EXPECT_TRUE(waitUntil([&] { return deviceValue(Element::FxEqPeqGain, uint16_t(unit)) == 360; }));

    // The device turns Drive: the knob follows.
    ASSERT_EQ(device.hub()->SimulateChange(Element::FxCompDrive, uint16_t(unit), 42), S_OK);
    // The change arrives through events, so each try has to run them before it looks at the knob.
    EXPECT_TRUE(waitUntil([&] {
        pass();
        return plain(strip, 0) == 42.0f;
    }));
    manager.deleteWindows();
    pass();
}

TEST_F(StripModuleTest, LinkingInputsOneAndTwoGivesTheStereoLook) {
    insertStrip(0);
    EffectManager manager(model->setup, model->memory.get());
    manager.setEditState(0, 2);
    EffectWindow* w = manager.window(0);
    ASSERT_NE(w, nullptr);
    w->show();
    auto* strip = editorOf<DgmKaleoFxEditor>(w, kStripClass);
    ASSERT_NE(strip, nullptr);
    // The strip has two processor ids in the table, one for each look. The window's effect must
    // report the one that fits.
    const std::string mono = ids::effects::kEffectClasses[ids::effects::kStripMonoRow].processorIdText;
    const std::string stereo = ids::effects::kEffectClasses[ids::effects::kStripStereoRow].processorIdText;
    EXPECT_EQ(idText(w->currentEffect()->effect->getClassId()), mono);

    // The link is stored at the pair's first channel: index 0 here is inputs 1 and 2, and index 2
    // would be inputs 3 and 4.
    model->memory->change(Element::ChPairOnf, 0, 1);
    pass();
    // The same editor changes its look in place, unlike a change of reverb type, so `strip` stays
    // valid throughout.
    EXPECT_TRUE(strip->isStereo());
    EXPECT_STREQ(strip->stripEditor()->GetBackgroundName(), "klcs_bak.png");
    EXPECT_EQ(idText(w->currentEffect()->effect->getClassId()), stereo);

    model->memory->change(Element::ChPairOnf, 0, 0);
    pass();
    EXPECT_FALSE(strip->isStereo());
    EXPECT_STREQ(strip->stripEditor()->GetBackgroundName(), "MONO_klcs_bak.png");
    manager.deleteWindows();
    pass();
}

TEST_F(StripModuleTest, EveryAmpTypeAndReverbTypeOpensItsModule) {
    EffectManager manager(model->setup, model->memory.get());
    model->memory->insertQuietly(1, 0);
    const char* amps[] = {"Kestrafin::Module::DgmCleanEditor", "Kestrafin::Module::DgmCrunchEditor",
                          "Kestrafin::Module::DgmLeadEditor", "Kestrafin::Module::DgmDriveEditor"};
    for (int t = 1; t <= 4; ++t) {
        SCOPED_TRACE(t);
        manager.changeEffectType(0, t);
        manager.setEditState(0, 2);
        // Amp types count from 1 and are also the window's number, so type 1 is window 1 and
        // amps[0].
        EXPECT_NE(editorOf(manager.window(t), amps[t - 1]), nullptr);
    }
    manager.deleteWindows();
    pass();

    MasterEffectManager master(model->setup, model->memory.get());
    const char* reverbs[] = {"Kestrafin::Module::DgmReverbHallEditor", "Kestrafin::Module::DgmReverbRoomEditor",
                             "Kestrafin::Module::DgmReverbPlateEditor"};
    for (int type = 0; type < 3; ++type) {
        SCOPED_TRACE(type);
        model->memory->change(Element::FxRevType, 0, type);
        pass();
        // Only the first round opens the window. After that the type change alone must swap the
        // editor inside it.
        if (!master.currentWindow()) master.setEditState(6, 2);
        EXPECT_NE(editorOf(master.currentWindow(), reverbs[type]), nullptr);
    }
    master.deleteWindow();
    pass();
}

TEST_F(StripModuleTest, StripPresetOfInputOneLoadsOnInputThreeAndOnTheLinkedPair) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Vocal.qpnpreset");
    for (int ch : {0, 1, 2, 3}) insertStrip(ch);
    EffectManager manager(model->setup, model->memory.get());
    // Looks the unit up at each use, so the elements are always addressed by where the manager has
    // the input now.
    const auto unit = [&](int ch) { return uint16_t(manager.effectUnitIndex(ch)); };
    // With one shared unit, the load on input 3 would find its values already there and prove
    // nothing.
    ASSERT_NE(unit(0), unit(2));
    model->memory->change(Element::FxCompDrive, unit(0), 33);
    model->memory->change(Element::FxEqMidGain, unit(0), 250);
    manager.setEditState(0, 2);
    EffectWindow* w = manager.window(0);
    ASSERT_NE(editorOf(w, kStripClass), nullptr);

    EffectWindow::setFileDialogHook([path](EffectWindow*, bool) { return path; });
    w->fileSave();
    ASSERT_TRUE(QFile::exists(path));
    const Kestrafin::FUID monoId(ids::effects::ProcessorClassId(ids::effects::kStripMonoRow));
    // The file must carry the mono id, since the linked pair further down has to take it in spite
    // of its stereo id.
    EXPECT_EQ(::mixer::checkPresetClassId(path.toStdString(), monoId), 1);

    // Input 3 in the same window: the same values on its own unit.
    manager.setEditState(2, 2);
    // Channel 2 reuses the strip window instead of opening another, so `w` stays the one to use.
    ASSERT_EQ(manager.window(0), w);
    ASSERT_EQ(w->channel(), 2);
    w->fileOpen();
    EXPECT_EQ(model->memory->read(Element::FxCompDrive, unit(2)), 33);
    EXPECT_EQ(model->memory->read(Element::FxEqMidGain, unit(2)), 250);

    // Inputs 3 and 4 linked: the stereo window lists the mono preset and loads it.
    model->memory->change(Element::FxCompDrive, unit(2), 100);
    // Drive was just moved from 33 to 100, so the load below has something to put back.
    model->memory->change(Element::ChPairOnf, 2, 1);
    w->show();
    w->setEffectChannel(2);
    auto* strip = editorOf<DgmKaleoFxEditor>(w, kStripClass);
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isStereo());
    w->fillPresetList(dir.path(), true);
    // One row, although the window's effect is now stereo: the strip accepts the ids of both its
    // forms.
    ASSERT_EQ(w->presetCombo()->count(), 1);
    EXPECT_EQ(w->presetCombo()->itemText(0), QStringLiteral("Vocal"));
    w->fileOpen();
    EXPECT_EQ(model->memory->read(Element::FxCompDrive, unit(2)), 33);
    EXPECT_EQ(messages.shown, QStringList());
    manager.deleteWindows();
    pass();
}

TEST_F(StripModuleTest, PresetOfTheMonoStripPlugInIsListedAndLoads) {
    // The plug-in writes a preset of its defaults under its processor id.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/FromPlugIn.qpnpreset");
    {
        qpn3host::setModuleAssertMode(qpn3host::AssertMode::kContinue);
        // Declared outside the inner block, so the module stays loaded until the plug-in instance
        // and the host are gone.
        qpn3host::PluginModule module;
        std::string error;
        ASSERT_TRUE(module.load(QStringLiteral(XH_KALEO_STRIP_M).toStdU16String(), &error)) << error;
        const qpn3host::ModuleRecords records = qpn3host::readRecords(module.factory());
        ASSERT_FALSE(records.classes.empty());
        // The first class in the factory's list is taken as the processor.
        const auto processorClass = Kestrafin::FUID::fromTUID(records.classes[0].info.cid);
        auto* host = new qpn3host::HostApplication(false);
        {
            qpn3host::PluginInstance plugin(module.factory(), processorClass, host);
            ASSERT_TRUE(plugin.isValid());
            // Nothing was changed on the instance, so the file holds the plug-in's defaults.
            ASSERT_TRUE(::mixer::PresetFileAccess(plugin.getComponent()).save(path.toStdString(), processorClass));
        }
        // The host is counted and made with new. It is released only after the instance that uses
        // it has been destroyed.
        host->release();
    }

    insertStrip(0);
    EffectManager manager(model->setup, model->memory.get());
    const auto unit = uint16_t(manager.effectUnitIndex(0));
    // Both values are set away from the defaults, 7 against 100 and 20 against 180, so that the
    // load is visible.
    model->memory->change(Element::FxCompDrive, unit, 7);
    model->memory->change(Element::FxEqHsvGain, unit, 20);
    manager.setEditState(0, 2);
    EffectWindow* w = manager.window(0);
    ASSERT_NE(editorOf(w, kStripClass), nullptr);
    w->fillPresetList(dir.path(), true);
    ASSERT_EQ(w->presetCombo()->count(), 1);
    EXPECT_EQ(w->presetCombo()->itemText(0), QStringLiteral("FromPlugIn"));
    EffectWindow::setFileDialogHook([path](EffectWindow*, bool) { return path; });
    w->fileOpen();
    EXPECT_EQ(messages.shown, QStringList());
    // The plug-in's defaults: Drive in the middle of 0..200, the high shelf's gain at 0 dB (180).
    EXPECT_EQ(model->memory->read(Element::FxCompDrive, unit), 100);
    EXPECT_EQ(model->memory->read(Element::FxEqHsvGain, unit), 180);
    manager.deleteWindows();
    pass();
}

// The common documents folder is a temporary one while this lives, so that nothing a test
// writes there stays in the home folder the later tests see (one of them needs it without
// a Documents folder).
class CommonDocuments {
public:
    // The old value is read in the initializers, before the body overwrites it. The separate flag
    // is needed because qgetenv gives an empty array both for an unset variable and for an empty
    // one.
    CommonDocuments() : before_(qgetenv(kVariable)), wasSet_(qEnvironmentVariableIsSet(kVariable)) {
        qputenv(kVariable, dir_.path().toUtf8());
    }
    ~CommonDocuments() {
        // The variable is put back, or unset if it never existed, before dir_ is destroyed and its
        // folder deleted.
        if (wasSet_)
            qputenv(kVariable, before_);
        else
            qunsetenv(kVariable);
    }
    // A copy would restore the variable a second time, possibly while the original still relies on
    // it.
    CommonDocuments(const CommonDocuments&) = delete;
    CommonDocuments& operator=(const CommonDocuments&) = delete;

private:
    static constexpr char kVariable[] = "XH_FOLDER_COMMON_DOCUMENTS";
    QTemporaryDir dir_;
    QByteArray before_;
    bool wasSet_;
};

TEST_F(StripModuleTest, ChoosingMorphDataSendsTheMorphTableToTheDevice) {
    // A set in the morph-data folder every strip reads, its morph point p with attack 70 + p.
    const CommonDocuments documents;
    // Asked for after `documents` exists, so the path lies in the temporary folder, where the
    // strip will look as well.
    const QString folder =
        QString::fromStdString(xhplat::Utf16ToUtf8(xhplat::GetSpecialFolder(xhplat::SpecialFolder::CommonDocuments))) +
        QStringLiteral("/Teskar/KLMD");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The layout is "KLMD" at byte 0, then from byte 32 nine morph points of 40 bytes, each
    // starting with 17 values of two bytes. The last value ends at byte 385, and the rest stays
    // zero.
    std::vector<uint8_t> block(512, 0);
    std::memcpy(block.data(), "KLMD", 4);
    const int minimum[17] = {57, 24, 0, 0, 0, 0, 4, 0, 0, 60, 0, 4, 0, 0, 4, 0, 0};
    for (int p = 0; p < 9; ++p)
        for (int k = 0; k < 17; ++k) {
            // Value 0 differs from point to point, 70 to 78, so a point stored in the wrong place
            // shows. The others are the same in all nine.
            const int v = k == 0 ? 70 + p : minimum[k];
            // High byte first. Point 8's value 0 lies at 32 + 320 = 352, where 78 is written as
            // the bytes 0 and 78.
            block[size_t(32 + 40 * p + 2 * k)] = uint8_t(v >> 8);
            block[size_t(32 + 40 * p + 2 * k + 1)] = uint8_t(v);
        }
    {
        QFile file(folder + QStringLiteral("/Warm.kld"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(block.data()), qint64(block.size()));
    }

    insertStrip(1);
    insertStrip(0);
    EffectManager manager(model->setup, model->memory.get());
    const auto unit = uint16_t(manager.effectUnitIndex(0));
    manager.setEditState(0, 2);
    auto* strip = editorOf<DgmKaleoFxEditor>(manager.window(0), kStripClass);
    ASSERT_NE(strip, nullptr);
    // The entry goes by the file's name without its extension. The file was written before the
    // window opened, so the manager can find it.
    KLMD_Data* entry = strip->morphDataManager()->FindByName("Warm");
    ASSERT_NE(entry, nullptr);
    strip->stripEditor()->OpenMorphDataBrowser();
    // The browser is one of the editor's controls and is found by its tag once it has been opened.
    auto* dialog = dynamic_cast<ZDGM_FileDialog*>(
        strip->stripEditor()->GetControlList().FindByTag(chstrip::gui::kTagBrowser, 0));
    ASSERT_NE(dialog, nullptr);
    dialog->Choose(entry);
    // Nine entries in a row belong to each unit: point 8 of unit 1 is index 17. The mixer's side
    // has them as soon as Choose() returns.
    for (int p = 0; p < 9; ++p) EXPECT_EQ(model->memory->read(Element::MorphCompAttack, uint16_t(unit * 9 + p)), 70 + p);
    EXPECT_TRUE(waitUntil(
        [&] { return deviceValue(Element::MorphCompAttack, uint16_t(unit * 9 + 8)) == 78; }));
    manager.deleteWindows();
    pass();
}

TEST_F(StripModuleTest, DeviceMeterFramesMoveTheStripsAndTheAmpsMeters) {
    insertStrip(0);
    model->memory->insertQuietly(1, 1);
    EffectManager manager(model->setup, model->memory.get());
    manager.setEditState(0, 2);
    // The type is set before the editor opens, so that window 1 is CLEAN's.
    manager.changeEffectType(1, 1);
    manager.setEditState(1, 2);
    auto* strip = editorOf<DgmKaleoFxEditor>(manager.window(0), kStripClass);
    DgmEditor* clean = editorOf(manager.window(1), "Kestrafin::Module::DgmCleanEditor");
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(clean, nullptr);
    const int unit = manager.effectUnitIndex(0);

    // Gain reduction 4096 and left level 8191 for the strip's unit; CLEAN's meters full.
    std::vector<uint32_t> frame(40, 0);
    // Two entries for each unit: for unit 1 the reduction is entry 18 and the level entry 26.
    frame[size_t(16 + 2 * unit)] = 4096;
    frame[size_t(24 + 2 * unit)] = 8191;
    for (int i : {32, 34, 36, 38}) frame[size_t(i)] = 8191;
    // The device's 8191 is full scale, so 4096 becomes just over a half. The third value is an
    // entry left at zero, and the fourth is not read at all, as the strip is asked for three.
    const std::array<float, 4> stripExpected = {4096 / 8191.0f, 1.0f, 0.0f, 0.0f};
    const std::array<float, 4> cleanExpected = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_TRUE(waitUntil([&] {
        // Sent again on each try, so a frame that comes before the meters are ready does no harm.
        device.hub()->SimulateMeters(frame.data(), uint32_t(frame.size()));
        pass();
        return meters(strip, 3) == stripExpected && meters(clean, 4) == cleanExpected;
    }));
    manager.deleteWindows();
    pass();
}

TEST_F(StripModuleTest, ShutDownWithEveryWindowOpenLeavesNoObserverRegistered) {
    // Inputs 3 and 4 both need a strip for the linked pair. Input 2 is left for the amp.
    for (int ch : {0, 2, 3}) insertStrip(ch);
    model->memory->insertQuietly(1, 1);
    model->memory->change(Element::ChPairOnf, 2, 1);
    // Held by pointer, so that the managers can be destroyed inside the test while the model is
    // still there to be checked.
    auto manager = std::make_unique<EffectManager>(model->setup, model->memory.get());
    auto master = std::make_unique<MasterEffectManager>(model->setup, model->memory.get());
    manager->setEditState(0, 2);
    // The strip window moves to the linked pair: its meters are registered a second time.
    manager->setEditState(2, 2);
    manager->changeEffectType(1, 2);
    manager->setEditState(1, 2);
    master->setEditState(6, 2);
    ASSERT_NE(editorOf(manager->window(0), kStripClass), nullptr);
    ASSERT_NE(editorOf(manager->window(2), "Kestrafin::Module::DgmCrunchEditor"), nullptr);
    ASSERT_NE(master->currentWindow(), nullptr);
    for (EffectWindow* w : {manager->window(0), manager->window(2), master->currentWindow()}) w->show();
    pass();
    // Without this the check for an empty list at the end would pass even if nothing had ever
    // registered.
    EXPECT_FALSE(model->memory->registered.empty());
    // The meter registered first must be there exactly twice, so the shut-down has to take away
    // both entries and not just one.
    EXPECT_EQ(std::count(model->memory->meterService.meters.begin(), model->memory->meterService.meters.end(),
                         model->memory->meterService.meters.front()),
              2);

    // No deleteWindows() first: destroying the managers must by itself close the windows and take
    // their observers out.
    manager.reset();
    master.reset();
    pass();
    EXPECT_TRUE(model->memory->registered.empty()) << model->memory->registered.size();
    EXPECT_TRUE(model->memory->meterService.meters.empty());
}

}  // namespace
}  // namespace xh::mixer::test
