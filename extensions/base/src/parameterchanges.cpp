/*
 * Holds one block's parameter changes as a list of queues, one per parameter, each with its points
 * sorted by sample offset. A host asks the list for a parameter's queue and adds points to it; a
 * reader then walks queues and points by index. Queues stay allocated when the list is cleared and
 * are handed out again in order. Both classes count references and delete themselves at zero.
 */
#include "extbase/parameterchanges.h"

#include <algorithm>

#include "extbase/answerone.h"

namespace Kestrafin::Qpn {

namespace {

template <class Self>
uint32 releaseOne(Self* self, std::atomic<int32>& count) {
    // fetch_sub returns the count before the decrement, so just one caller sees 0 left. The result
    // is kept in a local because count belongs to the object being deleted.
    const int32 left = count.fetch_sub(1) - 1;
    if (left == 0) delete self;
    return uint32(left);
}

}  // namespace

// --- ParameterValueQueue --------------------------------------------------------------------

ParameterValueQueue::ParameterValueQueue(ParamID id) : paramId(id) {
    points.reserve(kReservedPoints);
}

tresult XH_COMCALL ParameterValueQueue::queryInterface(const TUID iid, void** obj) {
    return answerOne<IParamValueQueue>(this, iid, obj);
}

uint32 XH_COMCALL ParameterValueQueue::addRef() {
    return uint32(refCount.fetch_add(1) + 1);
}

uint32 XH_COMCALL ParameterValueQueue::release() {
    return releaseOne(this, refCount);
}

tresult XH_COMCALL ParameterValueQueue::getPoint(int32 index, int32* sampleOffset, ParamValue* value) {
    // A negative index is refused like one past the end.
    if (index < 0 || index >= int32(points.size())) return kResultFalse;
    if (sampleOffset) *sampleOffset = points[size_t(index)].sampleOffset;
    if (value) *value = points[size_t(index)].value;
    return kResultOk;
}

tresult XH_COMCALL ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32* index) {
    // Finds the first point at or after the offset, which is also the insertion place that keeps
    // the order. With points at 0 and 64, adding 32 stops at 64, goes in before it and reports
    // index 1.
    auto it = std::find_if(points.begin(), points.end(),
                           [sampleOffset](const Point& p) { return p.sampleOffset >= sampleOffset; });
    if (it != points.end() && it->sampleOffset == sampleOffset)
        it->value = value;
    else
        it = points.insert(it, Point{value, sampleOffset});
    if (index) *index = int32(it - points.begin());
    return kResultOk;
}

void ParameterValueQueue::setParamID(ParamID id) {
    paramId = id;
    points.clear();
}

// --- ParameterChanges -----------------------------------------------------------------------

ParameterChanges::~ParameterChanges() {
    // Drops only the list's own reference; a queue that someone else still holds lives on.
    for (ParameterValueQueue* queue : queues) queue->release();
}

tresult XH_COMCALL ParameterChanges::queryInterface(const TUID iid, void** obj) {
    return answerOne<IParameterChanges>(this, iid, obj);
}

uint32 XH_COMCALL ParameterChanges::addRef() {
    return uint32(refCount.fetch_add(1) + 1);
}

uint32 XH_COMCALL ParameterChanges::release() {
    return releaseOne(this, refCount);
}

IParamValueQueue* XH_COMCALL ParameterChanges::getParameterData(int32 index) {
    // A negative index finds nothing, like one past the queues in use.
    if (index < 0 || index >= usedCount) return nullptr;
    return queues[size_t(index)];
}

IParamValueQueue* XH_COMCALL ParameterChanges::addParameterData(ParamID id, int32* index) {
    for (int32 i = 0; i < usedCount; ++i) {
        if (queues[size_t(i)]->getParameterId() == id) {
            if (index) *index = i;
            return queues[size_t(i)];
        }
    }
    ParameterValueQueue* queue;
    // Queues below usedCount are in use, the rest are spare. With 3 kept and 1 in use, a new id
    // takes queues[1], and setParamID drops the points left from its earlier use.
    if (usedCount < int32(queues.size())) {
        queue = queues[size_t(usedCount)];
        queue->setParamID(id);
    } else {
        queue = new ParameterValueQueue(id);
        queues.push_back(queue);
    }
    if (index) *index = usedCount;
    ++usedCount;
    return queue;
}

}  // namespace Kestrafin::Qpn
