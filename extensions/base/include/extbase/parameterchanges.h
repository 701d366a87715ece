// Host-side parameter changes: what a host hands a processor as input changes and receives
// as output changes for one block. One implementation for every host of the project (the
// extensions' plug-in host and the QPN3 test host).
//
// Not locked: one thread fills a list and passes it to process. clearQueues keeps the
// queues, so a host that clears after each pass allocates only when a block carries more
// parameters than any before it.
#pragma once

#include <atomic>
#include <vector>

#include "interfaces/iparameterchanges.h"

namespace Kestrafin::Qpn {

class ParameterValueQueue : public IParamValueQueue {
public:
    // Room for this many points is reserved when a queue is made.
    static constexpr int32 kReservedPoints = 5;

    explicit ParameterValueQueue(ParamID id);
    virtual ~ParameterValueQueue() {}

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override;
    uint32 XH_COMCALL release() override;

    ParamID XH_COMCALL getParameterId() override { return paramId; }
    int32 XH_COMCALL getPointCount() override { return int32(points.size()); }
    // 1 (false) for an index outside the points.
    tresult XH_COMCALL getPoint(int32 index, int32* sampleOffset, ParamValue* value) override;
    // Keeps the points sorted by offset; a point at an existing offset replaces its value.
    // Always 0; index (when given) receives the point's index.
    tresult XH_COMCALL addPoint(int32 sampleOffset, ParamValue value, int32* index) override;

    // Gives the queue to another parameter, without points.
    void setParamID(ParamID id);
    void clear() { points.clear(); }

private:
    struct Point {
        ParamValue value;
        int32 sampleOffset;
    };

    std::atomic<int32> refCount{1};
    ParamID paramId;
    std::vector<Point> points;
};

class ParameterChanges : public IParameterChanges {
public:
    ParameterChanges() = default;
    virtual ~ParameterChanges();
    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override;
    uint32 XH_COMCALL release() override;

    // The number of queues in use.
    int32 XH_COMCALL getParameterCount() override { return usedCount; }
    // Null for an index outside the queues in use.
    IParamValueQueue* XH_COMCALL getParameterData(int32 index) override;
    // The queue in use for id, else the next kept queue (emptied) or a new one; index (when
    // given) receives its index.
    IParamValueQueue* XH_COMCALL addParameterData(ParamID id, int32* index) override;

    // Marks every queue unused; they are reused, in order, by later addParameterData calls.
    void clearQueues() { usedCount = 0; }
    // Queues allocated, used or not.
    int32 queueCount() const { return int32(queues.size()); }

private:
    std::atomic<int32> refCount{1};
    std::vector<ParameterValueQueue*> queues;
    int32 usedCount = 0;
};

}  // namespace Kestrafin::Qpn
