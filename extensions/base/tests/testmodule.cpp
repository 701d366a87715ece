// A module built like the host extensions: three classes behind the extension factory, and
// two probes for the tests (the attribute helper inside the module, the kept instance).
#include <atomic>

#include "extbase/attributes.h"
#include "extbase/modulefactory.h"
#include "interfaces/ipluginbase.h"

using namespace Kestrafin;

namespace {

// A counted object that does nothing else. It starts with one reference for its creator, and a
// successful query adds one for the caller.
class Probe : public IPluginBase {
public:
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        const FUID asked = FUID::fromTUID(iid);
        if (asked == FUnknown::iid || asked == IPluginBase::iid) {
            addRef();
            *obj = static_cast<IPluginBase*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 XH_COMCALL addRef() override { return uint32(++refs); }
    uint32 XH_COMCALL release() override {
        // The result is kept in a local because refs is gone after the delete. As the decrement is
        // atomic, only one caller can see 0.
        const int32 left = --refs;
        if (left == 0) delete this;
        return uint32(left);
    }
    tresult XH_COMCALL initialize(FUnknown*) override { return kResultOk; }
    tresult XH_COMCALL terminate() override { return kResultOk; }

private:
    // Private, so that an object can end only through release and never on the stack or by an
    // outside delete.
    virtual ~Probe() {}
    std::atomic<int32> refs{1};
};

// The caller receives the probe's first reference and has to release it.
FUnknown* createProbe(void*) {
    return static_cast<IPluginBase*>(new Probe);
}

PClassInfo2 classInfo(uint32 first, const char8* name) {
    const FUID id(first, 0x11112222, 0x33334444, 0x55556666);
    return PClassInfo2(id.toTUID(), 0x7FFFFFFF, "Service", name, 0, "", "Teskar", "1.0.0", "QPN 3.6.9");
}

}  // namespace

// Both tables are built on the first call and last as long as the module, so the returned
// reference and the pointer to entries inside it stay valid.
const Ext::ModuleClasses& Ext::moduleClasses() {
    static const ModuleClass entries[] = {
        {classInfo(0x5E7B0001, "Ext Probe A"), &createProbe, nullptr},
        {classInfo(0x5E7B0002, "Ext Probe B"), &createProbe, nullptr},
        {classInfo(0x5E7B0003, "Ext Probe C"), &createProbe, nullptr},
    };
    // The count is written by hand and must follow the number of entries above.
    static const ModuleClasses classes{entries, 3};
    return classes;
}

// C linkage keeps the exported name plain, so the tests can look it up by that text.
extern "C" XH_EXPORT bool ExtBaseTestSetIntAttribute(IAttributes* attributes, const char8* id, int64 value) {
    return setIntAttribute(attributes, id, value);
}

extern "C" XH_EXPORT void* ExtBaseTestInstance() {
    return hInstance;
}
