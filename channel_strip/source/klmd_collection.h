// Loading the morph-data folder into a KLMD_Data tree. The folder is <common documents>/
// Teskar/KLMD (off Windows the common documents folder is a setting, see
// xhplat::GetSpecialFolder); its files with the extension "kld" (any case) and those of its
// direct subfolders are read whole, up to 64 KiB each.
//
// Threads: the thread that creates the storage.
#pragma once

#include <cstdint>
#include <string>

#include "klmd_data.h"

// Most bytes kept of one file; the entry records what was kept, so a larger file still
// fails the 512-byte check when it is loaded.
inline constexpr int32_t kKLMD_MaxFileBytes = 64 * 1024;

// The morph-data folder as UTF-8; empty when the common documents folder is unknown.
std::string KLMD_DefaultFolder();

class KLMD_CollectionImp {
public:
    virtual ~KLMD_CollectionImp() = default;
    // Scans the folder into list when it exists.
    virtual void Load(KLMD_DataList& list);
    // depth 0 is the folder itself, 1 a subfolder; deeper folders are not entered.
    virtual void ScanFolder(int32_t depth, const std::string& folder, KLMD_DataList& list) = 0;
    virtual bool FolderExists() = 0;

protected:
    std::string mFolder;  // UTF-8
};

// The implementation on std::filesystem, for every platform.
class KLMD_WinCollectionImp : public KLMD_CollectionImp {
public:
    // An empty folder means the default one.
    explicit KLMD_WinCollectionImp(std::string folder = {});
    void ScanFolder(int32_t depth, const std::string& folder, KLMD_DataList& list) override;
    bool FolderExists() override;
};

class KLMD_Collection {
public:
    explicit KLMD_Collection(std::string folder = {}) : mFolder(std::move(folder)) {}
    virtual ~KLMD_Collection() = default;
    virtual void Load(KLMD_DataList& list);

private:
    std::string mFolder;
};
