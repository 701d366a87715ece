#include "xhmodules/dgm_reverb_editor.h"

#include <vector>

#include "sreverb_core.h"
#include "sreverb_editor.h"
#include "sreverb_effect.h"
#include "sreverb_params.h"
#include "xhclient/elements.h"

namespace Kestrafin::Module {

namespace {

using xh::client::Element;
using xhreverb::kReverbParameterCount;

#define XH_REVERB_BITMAP(name) {name, ":/Bitmap/SReverb/" name}
constexpr TextTableEntry kReverbBitmaps[] = {
    XH_REVERB_BITMAP("Font_edit.png"),     XH_REVERB_BITMAP("Font_para.png"),     XH_REVERB_BITMAP("ReverbTime.png"),
    XH_REVERB_BITMAP("Diffusion.png"),     XH_REVERB_BITMAP("InitialDelay.png"),  XH_REVERB_BITMAP("HPF.png"),
    XH_REVERB_BITMAP("LPF.png"),           XH_REVERB_BITMAP("RoomSize.png"),      XH_REVERB_BITMAP("HiRatio.png"),
    XH_REVERB_BITMAP("LowRatio.png"),      XH_REVERB_BITMAP("Decay.png"),         XH_REVERB_BITMAP("LowFreq.png"),
    XH_REVERB_BITMAP("ParaBox_open.png"),  XH_REVERB_BITMAP("ParaBox_close.png"), XH_REVERB_BITMAP("ParaBox_move.png"),
    XH_REVERB_BITMAP("Type_open.png"),     XH_REVERB_BITMAP("Type_close.png"),    XH_REVERB_BITMAP("Dial.png"),
    XH_REVERB_BITMAP("Zoom_text.png"),     XH_REVERB_BITMAP("ZoomIn.png"),        XH_REVERB_BITMAP("ZoomOut.png"),
    XH_REVERB_BITMAP("AutozoomSW.png"),    XH_REVERB_BITMAP("Slider.png"),        XH_REVERB_BITMAP("LevelMeter.png"),
    XH_REVERB_BITMAP("Grid.png"),          XH_REVERB_BITMAP("Back_Hall.png"),     XH_REVERB_BITMAP("Back_Room.png"),
    XH_REVERB_BITMAP("Back_Plate.png"),    XH_REVERB_BITMAP("tolm_bak_vr.png"),   {nullptr, nullptr}};
#undef XH_REVERB_BITMAP

}  // namespace

const TextTableEntry* reverbBitmapTable() {
    return kReverbBitmaps;
}

const AddressTableEntry* reverbAddressMap() {
    static const std::vector<AddressTableEntry> map = moduleAddressMap(devparam::kReverbAddressTable, Element::FxRevBypass);
    return map.data();
}

DgmReverbEditor::DgmReverbEditor(QWidget* parent, int16_t type)
    : DgmBlockEditor(parent, {Element::FxRevTime, Element::FxRevLowFreq}), mType(type) {
    auto* effect = new sreverb::ZSReverbEffect(&wrapper(), type);
    auto* storage = new DgmReverbStorage(type);
    storage->setAddressMap(reverbAddressMap());
    storage->setTextTable(reverbBitmapTable());
    auto* editor = new sreverb::ZSReverbEditor(&wrapper(), type);
    setFramework(effect, storage, editor);

    effect->SetChannels(2, 2);
    effect->AttachParameterStorage(storage, sreverb::kParameterTable, sreverb::ProgramTable(type),
                                   sreverb::kProgramCount, kReverbParameterCount);
    effect->CreateVuBuffer(0);
    effect->CreateMidiEvent();
    effect->AttachPluginCore(new sreverb::CSReverb(effect, type));
    openEditor();
}

}  // namespace Kestrafin::Module
