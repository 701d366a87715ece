/*
 * Fills the extension's text pointers and interface ids by static initialisers that run in the
 * order written. The texts pass through one helper into the shared string table. Until they have
 * run the pointers are null, so static initialisers in other source files must not read them.
 */
#include "texts.h"

#include "extbase/conststringtable.h"
#include "hwlink/teskar.h"
#include "interfaces/ipluginbase.h"
#include "interfaces/idependent.h"
#include "wshost/host_controllers.h"

namespace Kestrafin::Xhln4 {

namespace {

const char16* wide(const char8* text) {
    return ConstStringTable::instance()->getString(text);
}

}  // namespace

const char16* kReverbTypeTexts[4] = {wide("Hall"), wide("Room"), wide("Plate"), nullptr};
// The position is the device's own value, so order matters: 3 means " 100Hz".
const char16* kHpfTexts[6] = {wide(" 40Hz"), wide(" 60Hz"), wide(" 80Hz"), wide(" 100Hz"), wide(" 120Hz"),
                              nullptr};
const char16* kInputLevelTexts[3] = {wide(" +4dBu"), wide("-10dBV"), nullptr};
const char16* kMixTexts[2] = {wide(" Mix 1 L/R"), nullptr};
// The strip is entry 0 and an amp sits at its device type plus one: type 3, Drive, is entry 4.
const char16* kEffectTypeTexts[6] = {wide("ChStrp"), wide("Clean"), wide("Crnch"), wide("Lead"), wide("Drive"),
                                     nullptr};
const char16* kStereoEffectTypeTexts[2] = {wide("ChStrp"), nullptr};
const char16* kInputPortNames[4] = {wide("XH-LN4 Input 1"), wide("XH-LN4 Input 2"), wide("XH-LN4 Input 3"),
                                    wide("XH-LN4 Input 4")};

// Must match exactly: the same name with a trailing blank counts as another driver.
const char16* kDriverName = wide("Teskar Kestrafin USB PLYX");
const char16* kSkinFileName = wide("xhln4.qrb");
const char16* kPellamHostName = wide("Pellam");
const char16* kEmptyString = wide("");

const FUID kIidFUnknown = FUnknown::iid;
const FUID kIidPluginBase = IPluginBase::iid;
const FUID kIidDependent = IDependent::iid;
const FUID kIidTeskarService = Link::ITeskarService::iid;
const FUID kIidTeskarServiceGetter = Link::ITeskarServiceGetter::iid;
const FUID kIidTeskarPlugin = Link::ITeskarPlugin::iid;
const FUID kIidPlugDevice = xh::host::IPlugDevice::iid;

}  // namespace Kestrafin::Xhln4
