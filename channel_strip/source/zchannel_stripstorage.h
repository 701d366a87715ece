// The channel strip's parameter storage on the framework's storage base. The product's part
// (owning the morph-data library) lives in ChStripLibraryHolder, so builds on another storage
// base add the same holder.
//
// Threads: created and destroyed on the UI thread; values as the storage base. The program's
// stored values (the host's defaults) are written by the morph on the audio thread too, so
// they are kept as relaxed atomics here.
#pragma once

#include <string>

#include "klmd_manager.h"
#include "old/zparameterstoragebase.h"

// Creates the storage's morph-data library and loads it at once; deletes it first on
// destruction.
class ChStripLibraryHolder {
public:
    ChStripLibraryHolder(ZParameterStorageBase* owner, std::string folder);
    ~ChStripLibraryHolder();
    ChStripLibraryHolder(const ChStripLibraryHolder&) = delete;
    ChStripLibraryHolder& operator=(const ChStripLibraryHolder&) = delete;

    KLMD_Manager* GetMorphDataManager() const { return mManager; }

private:
    KLMD_Manager* mManager;
};

// The folder that new storages scan (UTF-8); empty restores the default. For tests and
// tools; set it before creating plug-in instances.
void SetMorphDataFolderOverride(const std::string& folder);
std::string GetMorphDataFolderOverride();

class ZChannel_StripStorage : public ZParameterStorageBase, public ChStripLibraryHolder {
public:
    ZChannel_StripStorage();
    explicit ZChannel_StripStorage(std::string folder);

    void SetDefaultNormalizedValue(int32_t index, float value) override;
    float GetDefaultNormalizedValue(int32_t index) override;

    // The channel layout of the module that made the storage; the editor follows it. Mono
    // until the factory says otherwise.
    bool IsStereo() const { return mStereo; }
    void SetStereo(bool stereo) { mStereo = stereo; }

private:
    bool mStereo = false;
};
