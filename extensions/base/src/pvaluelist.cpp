/*
 * Keeps a counted reference for each named value.
 */
#include "extbase/pvaluelist.h"

namespace Kestrafin {

PValueEntry::PValueEntry(FUnknown* value, const char8* name) : value(value), name(name) {
    if (value) value->addRef();
}

PValueEntry::~PValueEntry() {
    if (value) value->release();
}

PValueList::~PValueList() {
    // Entries go first, while the nodes still lead to them; removeAll frees only nodes.
    TIterator<PValueEntry*>* it = newIterator();
    while (!it->done()) delete it->next();
    delete it;
    removeAll();
}

}  // namespace Kestrafin
