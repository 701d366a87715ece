/*
 * Ties the morph-data library to the life of the parameter storage and gives atomic access to the
 * default values. The folder override is read when a storage is built without a folder, so a later
 * change reaches only storages created afterwards.
 */
#include "zchannel_stripstorage.h"

#include <atomic>

namespace {

std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

}  // namespace

void SetMorphDataFolderOverride(const std::string& folder) {
    FolderOverride() = folder;
}

std::string GetMorphDataFolderOverride() {
    return FolderOverride();
}

ChStripLibraryHolder::ChStripLibraryHolder(ZParameterStorageBase* owner, std::string folder)
    : mManager(new KLMD_Manager(owner, std::move(folder))) {
    mManager->Load();
}

ChStripLibraryHolder::~ChStripLibraryHolder() {
    delete mManager;
}

ZChannel_StripStorage::ZChannel_StripStorage() : ZChannel_StripStorage(GetMorphDataFolderOverride()) {}

// The storage base is listed first, so it is built before the manager receives it as owner and is
// destroyed after the manager.
ZChannel_StripStorage::ZChannel_StripStorage(std::string folder) : ChStripLibraryHolder(this, std::move(folder)) {}

void ZChannel_StripStorage::SetDefaultNormalizedValue(int32_t index, float value) {
    float* defaults = GetDefaultValues();
    // Each default stands alone and orders no other data, so relaxed access is enough. An index
    // out of range is ignored.
    if (defaults && index >= 0 && index < GetNumParameters())
        std::atomic_ref<float>(defaults[index]).store(value, std::memory_order_relaxed);
}

float ZChannel_StripStorage::GetDefaultNormalizedValue(int32_t index) {
    float* defaults = GetDefaultValues();
    if (defaults && index >= 0 && index < GetNumParameters())
        return std::atomic_ref<float>(defaults[index]).load(std::memory_order_relaxed);
    return 0.0f;
}
