#include "handle_table.h"

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace xhplat::handles {

namespace {

// Values are kFirst + 4 * index: multiples of four like Windows', below 2^31 so they pass
// through a 32-bit field, and far above the kernel layer's own handle numbers.
constexpr uintptr_t kFirst = 0x40000000;
constexpr size_t kMaxEntries = (0x80000000 - kFirst) / 4;
// A freed slot waits behind this many others before its value comes back, so that a stale
// value is refused for a while rather than naming a new object at once.
constexpr size_t kReuseDelay = 256;

struct Entry {
    void* object;
    Type type;
};

struct Table {
    std::shared_mutex m;
    std::vector<Entry> entries;
    std::deque<size_t> freed;
};

Table& table() {
    static Table* t = new Table;  // never destroyed: handles may be closed during exit
    return *t;
}

bool IndexOf(const void* handle, size_t* index) {
    const auto v = reinterpret_cast<uintptr_t>(handle);
    if (v < kFirst || (v - kFirst) % 4 != 0) return false;
    *index = (v - kFirst) / 4;
    return true;
}

}  // namespace

void* Insert(Type type, void* object) {
    Table& t = table();
    std::unique_lock lock(t.m);
    size_t index;
    const bool full = t.entries.size() >= kMaxEntries;
    if (t.freed.size() > kReuseDelay || (full && !t.freed.empty())) {
        index = t.freed.front();
        t.freed.pop_front();
    } else if (!full) {
        index = t.entries.size();
        t.entries.push_back({});
    } else {
        return nullptr;
    }
    t.entries[index] = Entry{object, type};
    return reinterpret_cast<void*>(kFirst + 4 * index);
}

void* Find(const void* handle, Type type) {
    size_t index;
    if (!IndexOf(handle, &index)) return nullptr;
    Table& t = table();
    std::shared_lock lock(t.m);
    if (index >= t.entries.size() || t.entries[index].type != type) return nullptr;
    return t.entries[index].object;
}

void* Remove(const void* handle, Type type) {
    size_t index;
    if (!IndexOf(handle, &index)) return nullptr;
    Table& t = table();
    std::unique_lock lock(t.m);
    if (index >= t.entries.size() || t.entries[index].type != type || !t.entries[index].object) return nullptr;
    void* object = t.entries[index].object;
    t.entries[index] = Entry{};
    t.freed.push_back(index);
    return object;
}

}  // namespace xhplat::handles
