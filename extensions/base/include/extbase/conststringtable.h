// The module's table of 16-bit copies of 8-bit text constants. A text is keyed by its
// address, so callers pass constants that live as long as the module and keep the returned
// pointer in module-wide variables. Each byte widens by sign extension (0x80 -> 0xFF80); no
// code page is involved, the texts being 7-bit ASCII.
//
// Any thread may call in (static initialisers, host calls, the SDK base's thread
// functions): lookups and insertions are serialised by one module-wide lock. Copies stay
// valid until the module's exit handlers run; callers never free them.
#pragma once

#include "interfaces/ftypes.h"

namespace Kestrafin {

class ConstStringTable {
public:
    // The module's table, made on the first call; destroyed with the module's statics.
    static ConstStringTable* instance();

    // The 16-bit copy of a zero-terminated text (never null); the same text object always
    // gives the same pointer.
    const char16* getString(const char8* str) const;
    // The 16-bit code of one character.
    char16 getString(const char8 c) const;

    // Entries made so far, per map.
    int32 textCount() const;
    int32 charCount() const;

    ConstStringTable(const ConstStringTable&) = delete;
    ConstStringTable& operator=(const ConstStringTable&) = delete;

private:
    ConstStringTable();
    ~ConstStringTable();
};

}  // namespace Kestrafin
