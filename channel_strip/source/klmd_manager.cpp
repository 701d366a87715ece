/*
 * Keeps one tree of morph-data entries and a flat list of browser lines drawn from it. Loading
 * fills and sorts the top level, then flattens the tree; opening or closing a folder shows only
 * after the visible list is rebuilt. The collection owns its entries, while visible lines and the
 * current choice only point at them.
 */
#include "klmd_manager.h"

#include <cstring>

#include "klmd_collection.h"

KLMD_Manager::KLMD_Manager(ZParameterStorageBase* owner, std::string folder)
    : mOwner(owner), mFolder(std::move(folder)) {}

KLMD_Manager::~KLMD_Manager() {
    mOwner = nullptr;
    ClearVisibleList();
    ClearCollection();
    mCurrent = nullptr;
}

void KLMD_Manager::Load() {
    KLMD_Collection collection(mFolder);
    collection.Load(mCollection);
    KLMD_Sort(mCollection);
    RebuildVisibleList();
}

// Only the first length bytes are compared, so "Pad" with length 3 also matches "Pad 2". A length
// of 0 fits every name and leaves the choice to the category.
KLMD_Data* KLMD_Manager::FindInList(const char* name, int32_t length, const char* category, KLMD_DataList& list) {
    if (!name || length < 0) return nullptr;
    // A name shorter than length matches nothing (a match would need a name as short), and
    // comparing length bytes would read past its end.
    size_t given = 0;
    while (given < size_t(length) && name[given]) ++given;
    if (given < size_t(length)) return nullptr;
    for (KLMD_Data* entry : list) {
        if (entry->IsFolder()) {
            if (KLMD_Data* found = FindInList(name, length, category, entry->Children())) return found;
            continue;
        }
        const char* entryName = entry->GetName();
        if (std::strlen(entryName) < size_t(length) || std::memcmp(entryName, name, size_t(length)) != 0) continue;
        // Starts as zeros because GetCategory may leave it untouched; the entry then has an empty
        // category, which a null category also matches.
        char entryCategory[101] = {};
        entry->GetCategory(entryCategory);
        if (std::strncmp(entryCategory, category ? category : "", 100) == 0) return entry;
    }
    return nullptr;
}

void KLMD_Manager::AddVisible(int32_t depth, KLMD_DataList& list) {
    for (KLMD_Data* entry : list) {
        mVisible.push_back(new KLMD_Select(entry, depth));
        if (entry->IsFolder() && entry->IsOpen()) {
            // A copy is sorted, so the folder's own child order, which FindByName walks, stays as
            // stored.
            KLMD_DataList copy;
            entry->GetChildren(copy);
            KLMD_Sort(copy);
            AddVisible(depth + 1, copy);
        }
    }
}

void KLMD_Manager::RebuildVisibleList() {
    ClearVisibleList();
    AddVisible(0, mCollection);
}

KLMD_Data* KLMD_Manager::FindByName(const char* name) {
    return name ? FindByName(name, mCollection) : nullptr;
}

KLMD_Data* KLMD_Manager::FindByName(const char* name, KLMD_DataList& list) {
    for (KLMD_Data* entry : list) {
        if (entry->IsFolder()) {
            if (KLMD_Data* found = FindByName(name, entry->Children())) return found;
        } else if (std::strcmp(entry->GetName(), name) == 0) {
            return entry;
        }
    }
    return nullptr;
}

void KLMD_Manager::ClearCollection() {
    if (mCurrent) mCurrent = nullptr;
    // Deleting a top-level entry deletes its children too, so this covers the whole tree.
    for (KLMD_Data* entry : mCollection) delete entry;
    mCollection.clear();
}

void KLMD_Manager::ClearVisibleList() {
    for (KLMD_Select* line : mVisible) delete line;
    mVisible.clear();
}
