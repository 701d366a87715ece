// Named values of the extensions: each entry holds one reference to a value object and a
// name. The list owns its entries and releases their values when it goes.
#pragma once

#include "base/source/fstring.h"
#include "extbase/tcontainer.h"
#include "interfaces/funknown.h"

namespace Kestrafin {

struct PValueEntry {
    // Takes a reference of its own to value (which may be null).
    PValueEntry(FUnknown* value, const char8* name);
    ~PValueEntry();
    PValueEntry(const PValueEntry&) = delete;
    PValueEntry& operator=(const PValueEntry&) = delete;

    FUnknown* value;
    String name;
};

class PValueList : public TLinkedList<PValueEntry*> {
public:
    PValueList() = default;
    // Frees every entry, releasing its value, then the nodes.
    ~PValueList() override;
};

}  // namespace Kestrafin
