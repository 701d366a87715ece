/*
 * Keeps a typed pointer to the attached storage and replays the stored normalized values after a
 * full load.
 */
#include "sreverb_effect.h"

#include "sreverb_core.h"
#include "sreverb_storage.h"

namespace sreverb {

void ZSReverbEffect::SetParameterStorage(ZParameterStorageBase* storage) {
    ZOldEffect::SetParameterStorage(storage);
    // Null when the storage is of another type.
    reverbStorage_ = dynamic_cast<ZSReverbStorage*>(storage);
}

void ZSReverbEffect::OnAllParametersSet() {
    ZOldEffect::OnAllParametersSet();
    ZParameterStorageBase* storage = GetParameterStorage();
    if (!storage) return;
    // The qualified call skips any override of OnSetParameter.
    for (int32_t i = 0; i < kParameterCount; ++i) ZEffect::OnSetParameter(i, storage->GetNormalizedValue(i));
}

}  // namespace sreverb
