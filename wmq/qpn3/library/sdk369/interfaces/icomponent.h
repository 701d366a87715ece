// The processor half's component interface and its bus records.
#pragma once

#include <cstddef>

#include "interfaces/ibstream.h"
#include "interfaces/ipluginbase.h"
#include "interfaces/qpntypes.h"

namespace Kestrafin::Qpn {

// What getBusInfo fills (276 bytes).
struct BusInfo {
    enum BusFlags : uint32 { kDefaultActive = 1 << 0 };

    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    // 128 16-bit characters take 256 bytes, which puts busType at 12 + 256 = 268.
    String128 name;
    BusType busType;
    uint32 flags;
};
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
              offsetof(BusInfo, flags) == 272);

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};
static_assert(sizeof(RoutingInfo) == 12);

// These methods follow those of IPluginBase in the virtual table, so adding, removing or
// reordering a method in either interface breaks binaries built against the old order.
class IComponent : public IPluginBase {
public:
    // classId receives 16 bytes. kResultFalse while no controller class is set.
    virtual tresult XH_COMCALL getControllerClassId(TUID classId) = 0;
    virtual tresult XH_COMCALL setIoMode(IoMode mode) = 0;
    // Counts the buses of one media type and one direction; the index of getBusInfo and
    // activateBus runs from 0 to this count minus 1 for the same pair.
    virtual int32 XH_COMCALL getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult XH_COMCALL getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* bus) = 0;
    virtual tresult XH_COMCALL getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) = 0;
    virtual tresult XH_COMCALL activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult XH_COMCALL setActive(TBool state) = 0;
    // Reads back what getState wrote, so the two must agree on the byte layout.
    virtual tresult XH_COMCALL setState(IBStream* state) = 0;
    virtual tresult XH_COMCALL getState(IBStream* state) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidComponent};
};

}  // namespace Kestrafin::Qpn
