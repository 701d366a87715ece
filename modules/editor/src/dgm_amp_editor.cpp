/*
 * Runs the widget for one of four amp models, which picks the effect and core classes, bitmap
 * table, address map and element block. The constructor builds these parts and joins them,
 * attaching the core after the storage. Binding the memory API supplies the service to which the
 * meter observer is added when the channel is set. Meter frames become levels off the GUI thread
 * and enter the effect's VU buffer with the next repaint.
 */
#include "xhmodules/dgm_amp_editor.h"

#include <vector>

#include "dsp/zeffect.h"
#include "devparam/meters.h"
#include "tubeline_products.h"
#include "xhclient/elements.h"
#include "xhmodules/module_observers.h"
#include "zampsimeditor.h"

namespace Kestrafin::Module {

namespace {

using xh::client::Element;

// Adjacent literals are joined, so the argument must be a string literal: "xh_led" gives the pair
// "xh_led.png" and ":/Bitmap/xh_led.png".
#define XH_AMP_BITMAP(name) {name ".png", ":/Bitmap/" name ".png"}
// The null pair ends the table. ampBitmapTable hands out a bare pointer without a count, so the
// pair has to stay last here and in the three tables below.
constexpr TextTableEntry kCleanBitmaps[] = {
    XH_AMP_BITMAP("xh_about_clean"), XH_AMP_BITMAP("xh_bak_clean"), XH_AMP_BITMAP("xh_box"),
    XH_AMP_BITMAP("xh_knb_3"),       XH_AMP_BITMAP("xh_knb_51"),    XH_AMP_BITMAP("xh_led"),
    XH_AMP_BITMAP("xh_lmt"),         XH_AMP_BITMAP("xh_txt"),       XH_AMP_BITMAP("xh_txt_dsp"),
    XH_AMP_BITMAP("xh_txt_qpn"),     {nullptr, nullptr}};
constexpr TextTableEntry kCrunchBitmaps[] = {
    XH_AMP_BITMAP("xh_about_crunch"), XH_AMP_BITMAP("xh_bak_crunch"), XH_AMP_BITMAP("xh_box"),
    XH_AMP_BITMAP("xh_knb_2"),        XH_AMP_BITMAP("xh_knb_51"),     XH_AMP_BITMAP("xh_led"),
    XH_AMP_BITMAP("xh_lmt"),          XH_AMP_BITMAP("xh_txt"),        XH_AMP_BITMAP("xh_txt_dsp"),
    XH_AMP_BITMAP("xh_txt_qpn"),      {nullptr, nullptr}};
constexpr TextTableEntry kLeadBitmaps[] = {
    XH_AMP_BITMAP("xh_about_lead"), XH_AMP_BITMAP("xh_bak_lead"), XH_AMP_BITMAP("xh_box"),
    XH_AMP_BITMAP("xh_knb_2"),      XH_AMP_BITMAP("xh_knb_51"),   XH_AMP_BITMAP("xh_led"),
    XH_AMP_BITMAP("xh_lmt"),        XH_AMP_BITMAP("xh_txt"),      XH_AMP_BITMAP("xh_txt_dsp"),
    XH_AMP_BITMAP("xh_txt_qpn"),    {nullptr, nullptr}};
constexpr TextTableEntry kDriveBitmaps[] = {
    XH_AMP_BITMAP("xh_about_drive"), XH_AMP_BITMAP("xh_bak_drive"), XH_AMP_BITMAP("xh_box2"),
    XH_AMP_BITMAP("xh_box"),         XH_AMP_BITMAP("xh_knb_6"),     XH_AMP_BITMAP("xh_knb_51"),
    XH_AMP_BITMAP("xh_led"),         XH_AMP_BITMAP("xh_lmt"),       XH_AMP_BITMAP("xh_txt"),
    XH_AMP_BITMAP("xh_txt_dsp"),     XH_AMP_BITMAP("xh_txt_qpn"),   {nullptr, nullptr}};
#undef XH_AMP_BITMAP

// The core is built from the concrete effect type, so both are made here before the effect is
// returned as a plain ZEffect. The core goes out through the second result, not yet attached.
template <class Effect, class Core>
ZEffect* CreateEffect(ZEffectWrapper* wrapper, ZPluginCore** core) {
    auto* effect = new Effect(wrapper);
    *core = new Core(effect);
    return effect;
}

// The model's effect; its core comes with it, to be attached once the storage is.
ZEffect* CreateModelEffect(ampsim::AmpModel model, ZEffectWrapper* wrapper, ZPluginCore** core) {
    switch (model) {
        case ampsim::kAmpCrunch:
            return CreateEffect<ampsim::ZTubelineCrunchEffect, ampsim::TubelineCrunch>(wrapper, core);
        case ampsim::kAmpLead: return CreateEffect<ampsim::ZTubelineLeadEffect, ampsim::TubelineLead>(wrapper, core);
        case ampsim::kAmpDrive: return CreateEffect<ampsim::ZTubelineDriveEffect, ampsim::TubelineDrive>(wrapper, core);
        // Clean also serves a value that matches none of the named models.
        default: return CreateEffect<ampsim::ZTubelineCleanEffect, ampsim::TubelineClean>(wrapper, core);
    }
}

}  // namespace

int ampMeterIndex(int meter) {
    return devparam::AmpMeterSource(meter);
}

float ampMeterLevel(uint32_t value) {
    return devparam::AmpToNormalized(float(value), 0.0f, 0.0f);
}

const TextTableEntry* ampBitmapTable(ampsim::AmpModel model) {
    switch (model) {
        case ampsim::kAmpCrunch: return kCrunchBitmaps;
        case ampsim::kAmpLead: return kLeadBitmaps;
        case ampsim::kAmpDrive: return kDriveBitmaps;
        default: return kCleanBitmaps;
    }
}

// The maps are built once, on the first call, and are static so that the returned pointer stays
// valid afterwards. The model is the index, so the order of the entries must follow the numeric
// values of AmpModel.
const AddressTableEntry* ampAddressMap(ampsim::AmpModel model) {
    static const std::vector<AddressTableEntry> maps[] = {
        moduleAddressMap(devparam::kCleanAddressTable, Element::GtrFxBypass),
        moduleAddressMap(devparam::kCrunchAddressTable, Element::GtrFxBypass),
        moduleAddressMap(devparam::kLeadAddressTable, Element::GtrFxBypass),
        moduleAddressMap(devparam::kDriveAddressTable, Element::GtrFxBypass)};
    return maps[model].data();
}

// Gives the first and last element of the model's block. Leading and trailing keep kNone, so no
// element is shown out of turn.
ElementBlock ampElementBlock(ampsim::AmpModel model) {
    switch (model) {
        case ampsim::kAmpCrunch: return {Element::GtrFxCrunchType, Element::GtrFxnCrunchHidMaxOut};
        case ampsim::kAmpLead: return {Element::GtrFxLeadSensitivity, Element::GtrFxLeadHidMaxOut};
        case ampsim::kAmpDrive: return {Element::GtrFxDriveType, Element::GtrFxDriveHidMaxOut};
        default: return {Element::GtrFxCleanBlend, Element::GtrFxCleanHidMaxOut};
    }
}

DgmAmpEditor::DgmAmpEditor(QWidget* parent, ampsim::AmpModel model)
    : DgmBlockEditor(parent, ampElementBlock(model)), mModel(model) {
    ZPluginCore* core = nullptr;
    ZEffect* effect = CreateModelEffect(model, &wrapper(), &core);
    auto* storage = new DgmAmpStorage();
    storage->setAddressMap(ampAddressMap(model));
    storage->setTextTable(ampBitmapTable(model));
    ZGuiEditor* editor = ampsim::CreateAmpEditor(&wrapper(), model);
    setFramework(effect, storage, editor);

    const ampsim::AmpParameterModel& m = ampsim::GetAmpParameterModel(model);
    effect->SetChannels(2, 2);
    effect->AttachParameterStorage(storage, m.parameters, m.programs, ampsim::kAmpProgramCount, m.parameterCount);
    // The buffer has one slot for each level that onRepaintEvent flushes, so both sizes must come
    // from the same count.
    effect->CreateVuBuffer(kAmpMeterCount);
    effect->CreateMidiEvent();
    effect->AttachPluginCore(core);
    openEditor();
}

// Releasing in the destructor body stops the meter calls while the levels they write to still
// exist, since members are destroyed after the body.
DgmAmpEditor::~DgmAmpEditor() {
    mMeters.release();
}

void DgmAmpEditor::setMemoryApi(xh::client::IXHQuorvel* api) {
    DgmBlockEditor::setMemoryApi(api);
    mMeters.bind(api);
}

void DgmAmpEditor::onChannelSet() {
    // Added on every call, as the channel-strip editor does; each registration is told every
    // frame, and closing removes them all at once.
    mMeters.add();
}

void DgmAmpEditor::onMeterValues(const uint32_t* values, uint32_t count) {
    // The frame must reach the last meter's index; a shorter one changes nothing.
    if (!values || count <= uint32_t(ampMeterIndex(kAmpMeterCount - 1))) return;
    // The length check above looks at the last meter's index alone, so it covers the others as
    // long as no earlier meter maps to a higher index.
    for (int i = 0; i < kAmpMeterCount; ++i)
        mLevels.set(i, ampMeterLevel(values[ampMeterIndex(i)]));
    // Publishing comes after the last level is set: the GUI thread that sees the flag then also
    // sees the levels stored before it.
    mLevels.publish();
    requestRepaint();
}

void DgmAmpEditor::onRepaintEvent() {
    mLevels.flushTo(effect());
}

}  // namespace Kestrafin::Module
