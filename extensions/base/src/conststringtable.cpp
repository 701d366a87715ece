/*
 * Converts 8-bit texts and characters to 16-bit ones and caches each result. The single table
 * object creates both maps and deletes them with the text copies, while lookups and counts take
 * one shared mutex. Texts are found by address, not content, and a returned text stays valid until
 * the table goes.
 */
#include "extbase/conststringtable.h"

#include <cstring>
#include <map>
#include <mutex>

namespace Kestrafin {

namespace {

// The table's state; the maps live while the table does.
using TextMap = std::map<const char8*, char16*, std::less<const char8*>>;
using CharMap = std::map<int8, char16>;
TextMap* gTextMap = nullptr;
CharMap* gCharMap = nullptr;

std::mutex& tableLock() {
    static std::mutex lock;
    return lock;
}

// The step through int8 makes the sign extension the same whether plain char is signed or not:
// 0x80 becomes -128, then 0xFF80.
char16 widen(char8 c) {
    return char16(int16(int8(c)));
}

}  // namespace

ConstStringTable::ConstStringTable() {
    tableLock();  // made first, so it outlives the table at exit
    gTextMap = new TextMap;
    gCharMap = new CharMap;
}

ConstStringTable::~ConstStringTable() {
    std::lock_guard<std::mutex> guard(tableLock());
    for (auto& entry : *gTextMap) delete[] entry.second;
    delete gTextMap;
    delete gCharMap;
    gTextMap = nullptr;
    gCharMap = nullptr;
}

ConstStringTable* ConstStringTable::instance() {
    // Made once, thread-safe; its destructor runs with the module's exit handlers.
    static ConstStringTable table;
    return &table;
}

const char16* ConstStringTable::getString(const char8* str) const {
    std::lock_guard<std::mutex> guard(tableLock());
    if (auto it = gTextMap->find(str); it != gTextMap->end()) return it->second;
    const size_t n = std::strlen(str);
    auto* copy = new char16[n + 1];
    for (size_t i = 0; i < n; ++i) copy[i] = widen(str[i]);
    copy[n] = 0;
    // The key is the caller's pointer itself, so a later lookup at this address returns this copy
    // without reading the text again.
    gTextMap->emplace(str, copy);
    return copy;
}

char16 ConstStringTable::getString(const char8 c) const {
    std::lock_guard<std::mutex> guard(tableLock());
    if (auto it = gCharMap->find(int8(c)); it != gCharMap->end()) return it->second;
    const char16 code = widen(c);
    gCharMap->emplace(int8(c), code);
    return code;
}

int32 ConstStringTable::textCount() const {
    std::lock_guard<std::mutex> guard(tableLock());
    return int32(gTextMap->size());
}

int32 ConstStringTable::charCount() const {
    std::lock_guard<std::mutex> guard(tableLock());
    return int32(gCharMap->size());
}

}  // namespace Kestrafin
