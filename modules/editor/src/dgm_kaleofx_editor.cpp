/*
 * Runs the channel-strip widget: it joins the strip effect, its device-bound storage and the strip
 * editor, and keeps the morph-data browser and the device in step. A chosen entry is written to
 * the device when the browser closes; in the other direction, the morph name element makes the
 * editor look up the entry by the device's name. The meter thread reads the channel and stereo
 * flag as atomics, turns a frame into three levels and asks for a repaint, which moves them into
 * the VU buffer on the GUI thread.
 */
#include "xhmodules/dgm_kaleofx_editor.h"

#include <vector>

#include "channel_strip.h"
#include "chstrip_parameters.h"
#include "devparam/meters.h"
#include "dsp/zeffect.h"
#include "klmd_manager.h"
#include "xhclient/elements.h"
#include "zchannel_stripeffect.h"
#include "zdgm_filedialog.h"

namespace Kestrafin::Module {

namespace {

using xh::client::Element;

// The morph position lies inside this range and goes first as the leading element; the morph name
// lies outside it and follows as the trailing one.
constexpr uint16_t kFirstElement = Element::FxCompBypass;
constexpr uint16_t kLastElement = Element::FxEqPeqGain;
constexpr uint16_t kMorphPosition = Element::FxMorphValue;
constexpr uint16_t kMorphName = Element::MorphSystemName;
using devparam::kMeterFullScale;

// Joins literals, so "klcs_knb" gives "klcs_knb.png" and ":/Bitmap/DGM_KaleoFx/klcs_knb.png". The
// first string is the name looked up, the second the resource path.
#define XH_KLCS_BITMAP(name) {name ".png", ":/Bitmap/DGM_KaleoFx/" name ".png"}
constexpr TextTableEntry kBitmaps[] = {
    XH_KLCS_BITMAP("klcs_fon"),         XH_KLCS_BITMAP("klcs_knb"),         XH_KLCS_BITMAP("klcs_knb_drv"),
    XH_KLCS_BITMAP("klcs_knb_mrp"),     XH_KLCS_BITMAP("klcs_knb_gid"),     XH_KLCS_BITMAP("klcs_knb_cet"),
    XH_KLCS_BITMAP("klcs_knb_gid_cet"), XH_KLCS_BITMAP("klcs_tsw"),         XH_KLCS_BITMAP("klcs_nsw_cmp"),
    XH_KLCS_BITMAP("klcs_nsw_eq"),      XH_KLCS_BITMAP("klcs_led_low"),     XH_KLCS_BITMAP("klcs_led_mid"),
    XH_KLCS_BITMAP("klcs_led_hig"),     XH_KLCS_BITMAP("klcs_lmt_cmp"),     XH_KLCS_BITMAP("klcs_lmt_eq"),
    XH_KLCS_BITMAP("klcs_bak_glp_cmp"), XH_KLCS_BITMAP("klcs_bak_glp_eq"),  XH_KLCS_BITMAP("klcs_mkr_low"),
    XH_KLCS_BITMAP("klcs_mkr_mid"),     XH_KLCS_BITMAP("klcs_mkr_hig"),     XH_KLCS_BITMAP("klcs_pdm"),
    XH_KLCS_BITMAP("klcs_bak_dlg"),     XH_KLCS_BITMAP("klcs_nsw_ok"),      XH_KLCS_BITMAP("klcs_nsw_ccl"),
    XH_KLCS_BITMAP("klcs_nsw_top"),     XH_KLCS_BITMAP("klcs_nsw_btm"),     XH_KLCS_BITMAP("klcs_nsw_up"),
    XH_KLCS_BITMAP("klcs_nsw_dwn"),     XH_KLCS_BITMAP("klcs_nsw_fld"),     XH_KLCS_BITMAP("klcs_bak_cmp"),
    XH_KLCS_BITMAP("klcs_bak_eq"),      XH_KLCS_BITMAP("klcs_bak_met_eq"),  XH_KLCS_BITMAP("klcs_bak_abt"),
    XH_KLCS_BITMAP("klcs_bak"),         XH_KLCS_BITMAP("MONO_klcs_bak"),    XH_KLCS_BITMAP("klcs_bak_on"),
    XH_KLCS_BITMAP("klcs_bak_ave"),     {nullptr, nullptr}};
#undef XH_KLCS_BITMAP

}  // namespace

// Built on the first call and kept static, so the pointer into the vector stays valid after the
// return.
const AddressTableEntry* kaleoAddressMap() {
    static const std::vector<AddressTableEntry> map =
        moduleAddressMap(devparam::kStripAddressTable, devparam::kStripBypassAddress);
    return map.data();
}

const TextTableEntry* kaleoBitmapTable() {
    return kBitmaps;
}

DgmKaleoFxStorage::DgmKaleoFxStorage() : ChStripDeviceStorage(GetMorphDataFolderOverride()) {}

// Writes the entry to the device only if the browser was open, the dialog reports a choice and the
// current entry is not a folder. The base closes the browser in every case.
void DgmKaleoFxGuiEditor::CloseMorphDataBrowser() {
    auto* dialog = dynamic_cast<ZDGM_FileDialog*>(FindControl(chstrip::gui::kTagBrowser));
    // Read before the base call, because closing the dialog would make a visible one look as if it
    // had never been open.
    const bool open = dialog && dialog->IsVisible();
    ZChannel_StripEditor::CloseMorphDataBrowser();
    if (!open || !dialog->IsChosen() || !mManager || !mStorage) return;
    KLMD_Data* entry = mManager->GetCurrent();
    if (!entry || entry->IsFolder()) return;
    mStorage->writeMorphBlock(entry->GetName(), static_cast<const uint8_t*>(entry->GetData()), entry->GetSize());
}

void DgmKaleoFxGuiEditor::SyncMorphDataWithDevice() {
    if (!mManager || !mStorage) return;
    // Zero-filled, so a read that stores nothing leaves an empty name, which selects no entry
    // below.
    char name[devparam::kMorphNameBytes] = {};
    mStorage->readMorphSystemName(name);
    // A name that fills the whole buffer would otherwise have no terminator for FindByName to stop
    // at.
    name[devparam::kMorphNameBytes - 1] = '\0';
    mManager->SetCurrent(name[0] ? mManager->FindByName(name) : nullptr);
    RefreshMorphDataBrowser(true);
    SetDirty(true);
}

DgmKaleoFxEditor::DgmKaleoFxEditor(QWidget* parent)
    // The morph position first: the morph moves the morphed knobs, then the device's own values
    // of those knobs are applied over it. The morph name has no parameter.
    : DgmBlockEditor(parent, {kFirstElement, kLastElement, kMorphPosition, kMorphName}) {
    // 1. The effect, the strip's storage on the module base (it starts the morph-data library),
    // and the strip editor.
    auto* effect = new ZChannel_StripEffect(&wrapper());
    auto* storage = new DgmKaleoFxStorage();
    // The editor gets the same storage that the wrapper takes below; it uses the pointer for the
    // morph table and name and does not delete it.
    auto* editor = new DgmKaleoFxGuiEditor(&wrapper(), storage);
    // 2, 3. The device addresses and bitmaps, then the wrapper takes the three.
    storage->setAddressMap(kaleoAddressMap());
    storage->setTextTable(kBitmaps);
    setFramework(effect, storage, editor);
    // 4. As the plug-in's factory sets the effect up.
    effect->SetChannels(2, 2);
    effect->AttachParameterStorage(storage, chstrip::kParameterTable, chstrip::kPrograms, chstrip::kProgramCount,
                                   chstrip::kDefinitionCount);
    // Three slots, in the order onMeterValues fills them: gain reduction, left level, right level.
    effect->CreateVuBuffer(kMeterChannels);
    effect->CreateMidiEvent();
    effect->AttachPluginCore(new Channel_Strip(effect));
    // 5. The editor opens with the mono look (the flag is still clear) and hands its library on.
    openEditor();
    editor->SetMorphDataManager(storage->GetMorphDataManager());
}

// The meter observer has to go before the level members do, as a frame may arrive on another
// thread until it is removed.
DgmKaleoFxEditor::~DgmKaleoFxEditor() {
    mMeters.release();
}

KLMD_Manager* DgmKaleoFxEditor::morphDataManager() const {
    return stripStorage() ? stripStorage()->GetMorphDataManager() : nullptr;
}

void DgmKaleoFxEditor::setMemoryApi(xh::client::IXHQuorvel* api) {
    DgmEditor::setMemoryApi(api);
    mMeters.bind(api);
}

void DgmKaleoFxEditor::onChannelSet() {
    // Stored before the observer is added, so frames from the first registration already use the
    // right channel.
    mMeterChannel.store(channelShown(), std::memory_order_relaxed);
    // Once more on every call; closing removes every registration at once.
    mMeters.add();
}

void DgmKaleoFxEditor::setStereo(bool stereo) {
    mStereo.store(stereo, std::memory_order_relaxed);
    if (storage()) storage()->setStereo(stereo);
    if (auto* editor = dynamic_cast<ZChannel_StripEditor*>(guiEditor())) {
        // The storage's own flag decides the look, so editor and storage agree; the argument is
        // used only without a storage.
        editor->SetStereo(storage() ? storage()->isStereo() != 0 : stereo);
        editor->SetDirty(true);
    }
    update();
}

// The value is ignored because the name is text: the block passes 0 for this element, and the
// editor reads the name from the storage itself.
void DgmKaleoFxEditor::onUnmappedAddress(int address, int /*value*/) {
    if (address != kMorphName) return;
    ZGuiEditor* editor = nullptr;
    if (!wrapper().SendToEditor2(kZEditorQuerySelf, &editor)) return;
    if (auto* strip = dynamic_cast<DgmKaleoFxGuiEditor*>(editor)) strip->SyncMorphDataWithDevice();
    requestRepaint();
}

// For example, 4096 gives about 0.5 and 8191 gives 1. The word -1 becomes 4294967295 and also
// reads as full scale, not as a level below zero.
float DgmKaleoFxEditor::meterToLevel(int value) {
    // As unsigned: a negative word is past full scale.
    return devparam::VuToNormalized(float(uint32_t(value)), 0.0f, float(kMeterFullScale));
}

float DgmKaleoFxEditor::meterBitsToLevel(int value) {
    return devparam::GrToNormalized(float(value), 0.0f, float(kMeterFullScale));
}

void DgmKaleoFxEditor::onMeterValues(const uint32_t* values, uint32_t count) {
    const int channel = mMeterChannel.load(std::memory_order_relaxed);
    // Both the frame length and the channel are checked before anything is stored, so a rejected
    // frame leaves the earlier levels in place.
    if (!values || count < kMeterFrameMinimum || channel < 0 || channel > kMeterChannelLast) return;
    const bool stereo = mStereo.load(std::memory_order_relaxed);
    // Stereo clears the low bit to find the pair's left channel: channel 3 gives 2, so the levels
    // come from channels 2 and 3. In mono, channel 3 stays 3.
    const uint32_t left = uint32_t(stereo ? channel & ~1 : channel);
    // Taken from the channel shown, not from the pair's left one.
    mLevels.set(0, meterBitsToLevel(int(values[xh::client::StripGainReductionValue(uint32_t(channel))])));
    mLevels.set(1, meterToLevel(int(values[xh::client::StripLevelValue(left)])));
    // Mono writes 0 here, so a right level left over from stereo does not stay on the meter.
    mLevels.set(2, stereo ? meterToLevel(int(values[xh::client::StripLevelValue(left + 1)])) : 0.0f);
    mLevels.publish();
    requestRepaint();
}

void DgmKaleoFxEditor::onRepaintEvent() {
    mLevels.flushTo(effect());
}

// The base handler is not called in either focus handler, so whatever it does on a focus change
// does not happen for this module.
void DgmKaleoFxEditor::focusInEvent(QFocusEvent* /*event*/) {
    if (guiEditor()) guiEditor()->OnFocusIn();
}

void DgmKaleoFxEditor::focusOutEvent(QFocusEvent* /*event*/) {
    if (guiEditor()) guiEditor()->OnFocusOut();
}

}  // namespace Kestrafin::Module
