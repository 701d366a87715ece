// The framework's pointer lists: an element is in a list at most once, null is never added,
// and the list deletes an element only when told to. Not owning by itself: destroying a list
// forgets its elements. UI thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

template <class T>
class ZTemplateObjectCollection {
public:
    ZTemplateObjectCollection() = default;
    ZTemplateObjectCollection(const ZTemplateObjectCollection&) = delete;
    ZTemplateObjectCollection& operator=(const ZTemplateObjectCollection&) = delete;
    virtual ~ZTemplateObjectCollection() { mItems.clear(); }

    // No bounds check.
    virtual const T* GetAt(int32_t index) const { return mItems[size_t(index)]; }
    virtual T* GetAt(int32_t index) { return mItems[size_t(index)]; }

    // False for null or an element already in the list.
    virtual bool Add(T* item) {
        if (!item || Contains(item)) return false;
        mItems.push_back(item);
        return true;
    }

    // False for null or an element not in the list. The element leaves the list before it
    // is deleted, so its destructor finds the list without it.
    virtual bool Remove(T* item, bool inDelete) {
        const int32_t index = IndexOf(item);
        if (index < 0) return false;
        mItems.erase(mItems.begin() + index);
        if (inDelete) delete item;
        return true;
    }

    // Last entry first.
    virtual void RemoveAll(bool inDelete) {
        while (!mItems.empty()) {
            T* last = mItems.back();
            if (!Remove(last, inDelete)) mItems.pop_back();
        }
    }

    virtual bool Contains(const T* item) const { return item && IndexOf(item) >= 0; }
    virtual int32_t Count() const { return int32_t(mItems.size()); }

    virtual int32_t IndexOf(const T* item) const {
        if (!item) return -1;
        for (size_t i = 0; i < mItems.size(); ++i)
            if (mItems[i] == item) return int32_t(i);
        return -1;
    }

    // Null for an index outside the list.
    virtual T* GetAtChecked(int32_t index) const {
        if (index < 0 || index >= Count()) return nullptr;
        return mItems[size_t(index)];
    }

private:
    std::vector<T*> mItems;
};

// T has GetTag().
template <class T>
class ZTemplatePaneCollection : public ZTemplateObjectCollection<T> {
public:
    // The first entry from start on with that tag; null for a negative start.
    virtual T* FindByTag(int32_t tag, int32_t start) const {
        if (start < 0) return nullptr;
        for (int32_t i = start; i < this->Count(); ++i) {
            T* item = this->GetAtChecked(i);
            if (item && item->GetTag() == tag) return item;
        }
        return nullptr;
    }
};

// T has GetName() returning a C string.
template <class T>
class ZTemplateBitmapCollection : public ZTemplateObjectCollection<T> {
public:
    // Compared byte for byte; null for a null name.
    virtual T* FindByName(const char* name) const {
        if (!name) return nullptr;
        for (int32_t i = 0; i < this->Count(); ++i) {
            T* item = this->GetAtChecked(i);
            const char* itemName = item ? item->GetName() : nullptr;
            if (itemName && std::strcmp(itemName, name) == 0) return item;
        }
        return nullptr;
    }
};
