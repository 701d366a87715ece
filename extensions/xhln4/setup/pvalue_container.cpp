/*
 * Builds host parameter objects by class id, sets them up through the interfaces they answer to,
 * attaches them to the owning controller and keeps them in a list with their names. The add
 * methods end in one shared step that moves the creation reference into a list entry, so from then
 * on the list keeps the object alive. Lookups walk the list from its head, so the first match
 * wins, and hand out pointers without adding a reference. An interface obtained by a query is
 * released again once it has been used.
 */
#include "pvalue_container.h"

#include <cstring>

#include "extbase/query.h"

namespace Kestrafin::Xhln4 {

using namespace xh::host;

namespace {

// Attribute flags the host gives meaning to.
constexpr uint32 kFlagCanAutomate = 1;
constexpr uint32 kFlagIsRange = 16;

}  // namespace

IHostParameter* asParameter(FUnknown* object) {
    return query<IHostParameter>(object);
}

int32 parameterValue(FUnknown* object, int32 fallback) {
    IHostParameter* p = asParameter(object);
    if (!p) return fallback;
    const int32 v = p->getValue();
    p->release();
    return v;
}

bool setParameter(FUnknown* object, int32 value, bool notify) {
    IHostParameter* p = asParameter(object);
    if (!p) return false;
    // Comparing first means that writing an equal value never reaches setValue, so it causes no
    // notification even with notify set.
    const bool changed = p->getValue() != value;
    if (changed) p->setValue(value, notify);
    p->release();
    return changed;
}

PValueContainer::PValueContainer(IObjectFactory* factory, IPlugController* owner)
    : factory_(factory), owner_(owner), list_(new PValueList) {
    // Balanced by the release in the destructor. The owner gets no such reference, so it has to
    // stay alive for as long as parameters are added.
    if (factory_) factory_->addRef();
}

PValueContainer::~PValueContainer() {
    delete list_;
    if (factory_) factory_->release();
}

FUnknown* PValueContainer::create(const FUID& cid) {
    if (!factory_) return nullptr;
    void* out = nullptr;
    // Asks for FUnknown itself, which is what makes the cast from void* valid. A non-zero result
    // gives null, whatever was written to out.
    return factory_->createObject(cid.toTUID(), FUnknown::iid, &out) == 0 ? static_cast<FUnknown*>(out) : nullptr;
}

// Attaches the object to the owner and hands the creation reference to a new entry.
FUnknown* PValueContainer::append(FUnknown* object, const char8* name, int32 id) {
    if (owner_)
        if (IHostParameter* p = asParameter(object)) {
            p->attach(owner_, id);
            p->release();
        }
    auto* entry = new PValueEntry(object, name);
    object->release();  // the entry holds its own
    if (!list_->add(entry)) {
        // The creation reference is already given up here, so null tells callers that the object
        // is no longer theirs to use or release.
        delete entry;
        return nullptr;
    }
    return object;
}

FUnknown* PValueContainer::addParameter(int32 id, const char8* name) {
    FUnknown* object = create(FUID(xh::ids::host::kClsidPlainParameter));
    if (!object) return nullptr;
    if (IHostParameter* p = asParameter(object)) {
        p->setValue(0, false);
        p->release();
    }
    if (auto* a = query<IParameterAttributes>(object)) {
        a->setDefault(0.0f);
        a->setFlag(kFlagCanAutomate, 0);
        a->release();
    }
    return append(object, name, id);
}

FUnknown* PValueContainer::addRangeParameter(int32 id, const char8* name, int32 maximum, int32 initial) {
    FUnknown* object = create(FUID(xh::ids::host::kClsidRangeParameter));
    if (!object) return nullptr;
    if (IHostParameter* p = asParameter(object)) {
        p->setMinimum(0);
        p->setMaximum(maximum);
        p->setValue(initial, false);
        p->release();
    }
    if (auto* a = query<IParameterAttributes>(object)) {
        // The default is the plain initial value as a float, not scaled by the maximum: maximum 10
        // with initial 3 gives the range 0 to 10, value 3 and default 3.0.
        a->setDefault(float(initial));
        a->setFlag(kFlagCanAutomate, 0);
        a->setFlag(kFlagIsRange, 0);
        a->release();
    }
    return append(object, name, id);
}

FUnknown* PValueContainer::addListParameter(int32 id, const char8* name, const char16* const* texts) {
    FUnknown* object = create(FUID(xh::ids::host::kClsidListParameter));
    if (!object) return nullptr;
    if (texts)
        if (auto* list = query<IParameterTextList>(object)) {
            list->setTexts(texts);
            // An array holding only the terminator has no first text, so nothing is selected then.
            if (texts[0])
                if (IHostParameter* p = asParameter(object)) {
                    p->selectText(texts[0], 0);
                    p->release();
                }
            list->release();
        }
    FUnknown* added = append(object, name, id);
    // Queries the result of append, not the local pointer, because the object may be gone when
    // append has failed.
    if (auto* a = query<IParameterAttributes>(added)) {
        a->setFlag(kFlagCanAutomate, 0);
        a->release();
    }
    return added;
}

FUnknown* PValueContainer::addMatrix(FUnknown* matrix, int32 id) {
    if (!matrix) return nullptr;
    // Every matrix is entered under this one name, so a lookup by name finds the first one added.
    return append(matrix, "reverbMatrix", id);
}

FUnknown* PValueContainer::findParameter(int32 id) {
    for (auto* node = list_->headNode(); node; node = node->next) {
        FUnknown* object = node->value ? node->value->value : nullptr;
        IHostParameter* p = asParameter(object);
        // Entries whose object offers no IHostParameter are passed over, so they can never match
        // an id.
        if (!p) continue;
        const bool match = p->getId() == id;
        p->release();
        // The reference from the query is already released; the returned pointer stays valid
        // through the reference the list entry holds.
        if (match) return object;
    }
    return nullptr;
}

bool PValueContainer::findByName(const char8* name, FUnknown** object) {
    if (!name) return false;
    for (auto* node = list_->headNode(); node; node = node->next) {
        PValueEntry* entry = node->value;
        if (!entry) continue;
        const char8* own = entry->name.text8();
        if (own && std::strcmp(own, name) == 0) {
            *object = entry->value;
            return true;
        }
    }
    return false;
}

}  // namespace Kestrafin::Xhln4
