// The morph-data library of one channel-strip storage: the tree of folders and data sets
// read once at creation, the browser's visible list (folders open or closed), the current
// choice, and the search by name that a state load uses.
//
// Threads: the UI thread and the thread that creates the storage; no locks.
#pragma once

#include <cstdint>
#include <string>

#include "klmd_data.h"

class ZParameterStorageBase;

class KLMD_Manager {
public:
    // folder: the morph-data folder (UTF-8); empty for the default one.
    explicit KLMD_Manager(ZParameterStorageBase* owner, std::string folder = {});
    KLMD_Manager(const KLMD_Manager&) = delete;
    KLMD_Manager& operator=(const KLMD_Manager&) = delete;

    virtual ~KLMD_Manager();
    // Loads the folder, sorts the top level and rebuilds the visible list.
    virtual void Load();
    virtual KLMD_SelectList& GetVisibleList() { return mVisible; }
    virtual KLMD_Data* GetCurrent() { return mCurrent; }
    virtual void SetCurrent(KLMD_Data* entry) { mCurrent = entry; }
    // Depth first; a data set matches when the first length bytes of its name equal name and
    // its category equals category (up to 100 characters).
    virtual KLMD_Data* FindInList(const char* name, int32_t length, const char* category, KLMD_DataList& list);
    virtual void Notify(void* /*argument*/) {}
    // Appends list at depth, each open folder followed by its sorted children.
    virtual void AddVisible(int32_t depth, KLMD_DataList& list);
    virtual void RebuildVisibleList();
    // Depth first in stored order; only a data set whose name equals name byte for byte.
    virtual KLMD_Data* FindByName(const char* name);
    virtual int32_t Query() { return 0; }
    virtual void ClearCollection();
    virtual void ClearVisibleList();

    KLMD_DataList& GetCollection() { return mCollection; }
    ZParameterStorageBase* GetOwner() const { return mOwner; }

private:
    KLMD_Data* FindByName(const char* name, KLMD_DataList& list);

    ZParameterStorageBase* mOwner;
    std::string mFolder;
    KLMD_DataList mCollection;
    KLMD_SelectList mVisible;
    KLMD_Data* mCurrent = nullptr;
};
