// The morph-data library's tree: one KLMD_Data per folder or data set (a whole file held in
// memory), and KLMD_Select, one line of the browser's visible list.
//
// Threads: the UI thread and the thread that creates the storage; no locks.
#pragma once

#include <cstdint>
#include <vector>

class KLMD_Data;
using KLMD_DataList = std::vector<KLMD_Data*>;

// Longest name in bytes; names are cut on a UTF-8 character boundary.
inline constexpr int32_t kKLMD_NameSize = 256;

class KLMD_Data {
public:
    KLMD_Data() = default;
    KLMD_Data(const KLMD_Data&) = delete;
    KLMD_Data& operator=(const KLMD_Data&) = delete;

    // Frees the data and deletes every child.
    virtual ~KLMD_Data();
    // Folders before data sets; then names in ASCII case-insensitive order.
    virtual bool LessThan(const KLMD_Data* other) const;
    // No data or a size of 0.
    virtual bool IsFolder() const;
    virtual bool IsOpen() const { return mOpen != 0; }
    virtual void SetOpen(bool open) { mOpen = open ? 1 : 0; }
    virtual const char* GetName() const { return mName; }
    // Every entry has an empty category: the buffer stays as it is.
    virtual bool GetCategory(char* /*text*/) const { return false; }
    virtual const uint8_t* GetData() const { return mData; }
    virtual int32_t GetSize() const { return mSize; }
    // Copies the child pointers into list (not when list is the entry's own).
    virtual void GetChildren(KLMD_DataList& list) const;
    virtual KLMD_DataList& Children() { return mChildren; }
    // Sets the name; returns the child list to fill.
    virtual KLMD_DataList& SetFolderName(const char* name);
    // Sets the name and size and returns a new owned block of size bytes to fill.
    virtual uint8_t* SetData(const char* name, int32_t size);

private:
    void SetName(const char* name);

    char mName[kKLMD_NameSize] = {};
    uint8_t* mData = nullptr;
    int32_t mSize = 0;
    KLMD_DataList mChildren;
    int32_t mOpen = 0;
};

class KLMD_Select {
public:
    KLMD_Select(KLMD_Data* data, int32_t depth) : mData(data), mDepth(depth) {}
    virtual ~KLMD_Select() = default;
    virtual KLMD_Data* GetData() const { return mData; }
    virtual int32_t GetDepth() const { return mDepth; }

private:
    KLMD_Data* mData;
    int32_t mDepth;
};
using KLMD_SelectList = std::vector<KLMD_Select*>;

// Copies text into a name buffer of kKLMD_NameSize bytes: at most 255 bytes, never ending
// inside a UTF-8 character, then a NUL.
void KLMD_CopyName(char* out, const char* text);
// Sorts a list by KLMD_Data::LessThan, keeping the order of equal entries.
void KLMD_Sort(KLMD_DataList& list);
