// The module's class factory: the maker's description and the table of classes that hosts
// enumerate and create by class id. Filled by the module's factory export, read afterwards
// from any host thread without locks (only the reference count is atomic).
#pragma once

#include "interfaces/ipluginbase.h"

namespace Kestrafin {

class CPluginFactory : public IPluginFactory3 {
public:
    // Returns the new object with one reference, or null.
    using CreateFunction = FUnknown* (*)(void* context);

    // Classes are added in steps of this many table entries.
    static constexpr int32 kTableGrowth = 10;

    explicit CPluginFactory(const PFactoryInfo& info);
    virtual ~CPluginFactory();

    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    // False for a null record or create function, or when the table cannot grow.
    bool registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context = nullptr);
    // From a first-generation record: flags 0, the texts PClassInfo2 adds empty.
    bool registerClass(const PClassInfo* info, CreateFunction createFunc, void* context = nullptr);
    // From a 16-bit record only: the 8-bit getters answer zeros and kResultFalse for it.
    bool registerClass(const PClassInfoW* info, CreateFunction createFunc, void* context = nullptr);
    bool isRegistered(const FUID& cid) const;

    int32 capacity() const { return maxClassCount; }

    // FUnknown
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override;
    uint32 XH_COMCALL release() override;
    // IPluginFactory
    tresult XH_COMCALL getFactoryInfo(PFactoryInfo* info) override;
    int32 XH_COMCALL countClasses() override;
    tresult XH_COMCALL getClassInfo(int32 index, PClassInfo* info) override;
    tresult XH_COMCALL createInstance(FIDString cid, FIDString iid, void** obj) override;
    // IPluginFactory2
    tresult XH_COMCALL getClassInfo2(int32 index, PClassInfo2* info) override;
    // IPluginFactory3
    tresult XH_COMCALL getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult XH_COMCALL setHostContext(FUnknown* context) override;

private:
    struct ClassEntry {
        PClassInfo2 info8;
        PClassInfoW info16;
        CreateFunction createFunc;
        void* context;
        bool isUnicode;  // registered from a PClassInfoW only
    };

    bool ensureRoom();
    bool validIndex(int32 index) const { return index >= 0 && index < classCount; }

    int32 refCount = 1;
    PFactoryInfo factoryInfo;
    ClassEntry* classes = nullptr;
    int32 classCount = 0;
    int32 maxClassCount = 0;
};

// Widens an 8-bit text of at most size bytes (read only within them) into a field of size
// 16-bit characters: bytes as Latin-1 characters, the rest of the field zero after the
// terminator; a text that fills the field has no terminator.
void widenField(char16* field, const char8* text, int32 size);

// The module's factory, set and read by the module's factory export; cleared by the
// factory's destructor when it points to the factory being destroyed.
extern IPluginFactory* gPluginFactory;

// The module's instance handle, stored twice at load: the framework's copy (module file
// name, resources) and the copy handed to the GUI kit when an editor opens.
extern void* ghInst;
extern void* hInstance;

}  // namespace Kestrafin
