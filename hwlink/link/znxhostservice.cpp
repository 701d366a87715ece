/*
 * Reaches the service getter through a chain: the context yields a creator provider, the provider
 * yields a class creator, and the creator makes the object, which is then queried and initialised.
 * The creator is kept because it must also take back what it made. cleanup undoes the chain in
 * reverse, both before a new search and on destruction.
 */
#include "znxhostservice.h"

#include "interfaces/ipluginbase.h"
#include "wshost/host_services.h"
#include "xh/link_ids.h"

namespace Kestrafin::Link {

namespace {

// A non-null result carries a reference that the caller must give back.
template <class T>
T* Query(FUnknown* object) {
    void* out = nullptr;
    if (!object || object->queryInterface(T::iid, &out) != kResultOk) return nullptr;
    return static_cast<T*>(out);
}

}  // namespace

void ServiceGetterClassText(char8 (&text)[33]) {
    FUID(xh::ids::link::kClsidServiceGetter).toString(text);
}

ZNXHostServiceLookup::~ZNXHostServiceLookup() {
    cleanup();
}

ITeskarServiceGetter* ZNXHostServiceLookup::findHostService(FUnknown* context, const char8* key,
                                                           const char8* classIdText) {
    cleanup();
    auto* provider = Query<xh::host::IClassCreatorProvider>(context);
    if (!provider) return nullptr;
    void* creator = nullptr;
    if (provider->getCreator(xh::host::IClassCreator::iid, &creator) != kResultOk) creator = nullptr;
    provider->release();
    mCreator = static_cast<xh::host::IClassCreator*>(creator);
    if (!mCreator) return nullptr;

    FUnknown* object = mCreator->createObject(key, classIdText);
    if (!object) return nullptr;
    ITeskarServiceGetter* getter = Query<ITeskarServiceGetter>(object);
    if (!getter) {
        mCreator->disposeObject(object);  // takes the creation reference
        return nullptr;
    }
    // Creation and query each hold a reference; dropping the first leaves the single one that
    // disposeObject later takes.
    object->release();
    IPluginBase* base = Query<IPluginBase>(getter);
    const bool started = base && base->initialize(context) == kResultOk;
    if (base) base->release();
    if (!started) {
        // The getter's one reference goes back with it.
        mCreator->disposeObject(getter);
        return nullptr;
    }
    mGetter = getter;
    return mGetter;
}

void ZNXHostServiceLookup::cleanup() {
    // mGetter is set only after initialize succeeded, so terminate has its match here. The creator
    // goes last because disposal runs through it.
    if (mGetter) {
        if (IPluginBase* base = Query<IPluginBase>(mGetter)) {
            base->terminate();
            base->release();
        }
        mCreator->disposeObject(mGetter);
        mGetter = nullptr;
    }
    if (mCreator) {
        mCreator->release();
        mCreator = nullptr;
    }
}

}  // namespace Kestrafin::Link
