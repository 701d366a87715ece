/*
 * Answers the strip editor's device questions from the linked storage, looked up through the
 * wrapper on each call; without one the strip counts as unmodified, the name is empty and the
 * layout stays.
 */
#include "znxstripeditor.h"

#include "chstrip_device_storage.h"
#include "dsp/zeffect.h"
#include "gui/zeditorwrapper.h"
#include "zchannel_striplinkedstorage.h"

namespace Kestrafin::Link {

ZChannel_StripLinkedStorage* ZNXStripDeviceLink::Storage() {
    ZParameterStorageBase* storage = nullptr;
    if (!mWrapper || !mWrapper->QueryObject(kZEffectParameterStorage, &storage)) return nullptr;
    return dynamic_cast<ZChannel_StripLinkedStorage*>(storage);
}

bool ZNXStripDeviceLink::IsInputAvailable() {
    ZChannel_StripLinkedStorage* storage = Storage();
    const bool active = storage && storage->isHardwareActive() != 0;
    // Latched before the answer: inactive, active, inactive gives true, true, false.
    mSeenActive = mSeenActive || active;
    return active || !mSeenActive;
}

bool ZNXStripDeviceLink::IsChannelModified() {
    ZChannel_StripLinkedStorage* storage = Storage();
    return storage && storage->isChannelModified();
}

std::string ZNXStripDeviceLink::DeviceMorphName() {
    ZChannel_StripLinkedStorage* storage = Storage();
    if (!storage) return {};
    // The zeroed extra byte ends a name that fills all kMorphNameBytes.
    char name[devparam::kMorphNameBytes + 1] = {};
    storage->readMorphSystemName(name);
    return name;
}

void ZNXChannel_StripEditor::TakeStereoFromStorage() {
    if (ZChannel_StripLinkedStorage* storage = mLink.Storage()) SetStereo(storage->isStereo());
}

}  // namespace Kestrafin::Link
