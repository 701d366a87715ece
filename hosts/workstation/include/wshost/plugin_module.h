// What the host needs of a plug-in module: its exported factory. The layouts are the plug-in
// standard's (factory slots, the 116-byte class record); the SDK's own factory header takes
// this one's place once the host moves onto it.
#pragma once

#include "interfaces/funknown.h"
#include "xh/qpn3_iids.h"

namespace xh::wshost {

using Kestrafin::char8;
using Kestrafin::FUnknown;
using Kestrafin::int32;
using Kestrafin::tresult;
using Kestrafin::TUID;

struct ClassRecord {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};
static_assert(sizeof(ClassRecord) == 116);

struct FactoryRecord {
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};
static_assert(sizeof(FactoryRecord) == 452);

class IPluginFactoryView : public FUnknown {
public:
    virtual tresult XH_COMCALL getFactoryInfo(FactoryRecord* info) = 0;            // 3
    virtual int32 XH_COMCALL countClasses() = 0;                                    // 4
    virtual tresult XH_COMCALL getClassInfo(int32 index, ClassRecord* info) = 0;    // 5
    virtual tresult XH_COMCALL createInstance(const char8* cid, const char8* iid,
                                              void** object) = 0;                   // 6
    static constexpr Kestrafin::FUID iid{xh::ids::qpn3::kIidPluginFactory};
};

class IPluginBaseView : public FUnknown {
public:
    virtual tresult XH_COMCALL initialize(FUnknown* context) = 0;  // 3
    virtual tresult XH_COMCALL terminate() = 0;                    // 4
    static constexpr Kestrafin::FUID iid{xh::ids::qpn3::kIidPluginBase};
};

// The module's export; the factory comes add-referenced.
using GetPluginFactoryFunction = IPluginFactoryView*(XH_COMCALL*)();
inline constexpr char kGetPluginFactoryName[] = "GetPluginFactory";

}  // namespace xh::wshost
