/*
 * Checks the queue that holds one parameter's points and the list that holds one queue per
 * parameter id. Points enter through addPoint, which sorts them by offset and reports where each
 * landed; queues come from addParameterData, which finds the one for an id or takes an unused one.
 * Clearing the list keeps its queue objects for reuse, so a queue pointer obtained earlier can
 * later stand for another id.
 */
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "extbase/parameterchanges.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace {

// Reads the points back in index order. The outputs start at -1, so a call that reported success
// without writing would show in the compared list.
std::vector<std::pair<int32, ParamValue>> Points(IParamValueQueue* q) {
    std::vector<std::pair<int32, ParamValue>> out;
    for (int32 i = 0; i < q->getPointCount(); ++i) {
        int32 offset = -1;
        ParamValue value = -1;
        EXPECT_EQ(q->getPoint(i, &offset, &value), kResultOk);
        out.emplace_back(offset, value);
    }
    return out;
}

}  // namespace

TEST(ParameterValueQueue, PointsStaySortedAndAnOffsetHoldsOnePoint) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32, ParamValue>> adds;
        // The index each add reported at that moment, not the final position. In "10, 0, 10" the
        // first 10 lands at 0, then offset 0 goes in before it and moves it to 1, and the second
        // 10 replaces the value 0.1 by 0.3 at index 1.
        std::vector<int32> indices;
        std::vector<std::pair<int32, ParamValue>> points;
    };
    const std::vector<Case> cases = {
        {"10, 0, 10", {{10, 0.1}, {0, 0.2}, {10, 0.3}}, {0, 0, 1}, {{0, 0.2}, {10, 0.3}}},
        {"0 twice", {{0, 0.5}, {0, 0.75}}, {0, 0}, {{0, 0.75}}},
        {"ascending", {{0, 0.1}, {5, 0.2}, {9, 0.3}}, {0, 1, 2}, {{0, 0.1}, {5, 0.2}, {9, 0.3}}},
        {"into the middle", {{0, 0.1}, {9, 0.3}, {5, 0.2}}, {0, 1, 1}, {{0, 0.1}, {5, 0.2}, {9, 0.3}}},
        {"past the reserve", {{6, 6}, {5, 5}, {4, 4}, {3, 3}, {2, 2}, {1, 1}}, {0, 0, 0, 0, 0, 0},
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Made with one reference, which the release at the end of the pass gives back.
        auto* q = new ParameterValueQueue(7);
        std::vector<int32> indices;
        for (auto [offset, value] : k.adds) {
            int32 index = -1;
            EXPECT_EQ(q->addPoint(offset, value, &index), kResultOk);
            indices.push_back(index);
        }
        EXPECT_EQ(indices, k.indices);
        EXPECT_EQ(Points(q), k.points);
        EXPECT_EQ(q->getParameterId(), 7u);
        q->release();
    }
}

TEST(ParameterValueQueue, PointsOutsideAreFalse) {
    auto* q = new ParameterValueQueue(1);
    // The index output is optional: null is accepted.
    EXPECT_EQ(q->addPoint(3, 0.5, nullptr), kResultOk);
    int32 offset = 42;
    ParamValue value = 4.2;
    // One point makes 0 the only valid index. A refused read must leave both outputs as they were,
    // here 42 and 4.2.
    EXPECT_EQ(q->getPoint(1, &offset, &value), kResultFalse);
    EXPECT_EQ(q->getPoint(-1, &offset, &value), kResultFalse);
    EXPECT_EQ(offset, 42);
    EXPECT_EQ(value, 4.2);
    q->release();
}

TEST(ParameterChanges, OneQueuePerIdAndClearedQueuesAreReusedInOrder) {
    auto* changes = new ParameterChanges;
    int32 index = -1;
    // The list owns its queues: the pointers returned here are borrowed and are not released by
    // the test.
    IParamValueQueue* gain = changes->addParameterData(3, &index);
    EXPECT_EQ(index, 0);
    gain->addPoint(0, 0.25, nullptr);
    IParamValueQueue* pan = changes->addParameterData(9, &index);
    EXPECT_EQ(index, 1);
    // A known id gives back its existing queue and index, so the count below stays at 2.
    EXPECT_EQ(changes->addParameterData(3, &index), gain);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(changes->getParameterCount(), 2);
    EXPECT_EQ(changes->getParameterData(1), pan);
    EXPECT_EQ(changes->getParameterData(2), nullptr);
    EXPECT_EQ(changes->getParameterData(-1), nullptr);

    // Only the number of queues in use drops to 0. The objects stay alive, which is why gain and
    // pan can still be compared and used below.
    changes->clearQueues();
    EXPECT_EQ(changes->getParameterCount(), 0);
    EXPECT_EQ(changes->getParameterData(0), nullptr);
    // The first add takes queue 0, with the new id and no points; the second queue 1.
    IParamValueQueue* first = changes->addParameterData(5, &index);
    EXPECT_EQ(first, gain);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(first->getParameterId(), 5u);
    EXPECT_EQ(first->getPointCount(), 0);
    // An id that was in use before the clear is not found among unused queues.
    EXPECT_EQ(changes->addParameterData(3, &index), pan);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(pan->getParameterId(), 3u);
    // Both kept queues are in use again, so a third id makes the list grow.
    EXPECT_NE(changes->addParameterData(4, nullptr), nullptr);
    EXPECT_EQ(changes->getParameterCount(), 3);
    // Two reused queues and one new one; without reuse there would be five.
    EXPECT_EQ(changes->queueCount(), 3);
    changes->release();
}

TEST(ParameterChanges, AnswersItsInterfacesAndCountsReferences) {
    auto* changes = new ParameterChanges;
    IParamValueQueue* queue = changes->addParameterData(1, nullptr);
    for (const FUID& iid : {IParameterChanges::iid, FUnknown::iid}) {
        void* obj = nullptr;
        ASSERT_EQ(changes->queryInterface(iid.toTUID(), &obj), kResultOk);
        EXPECT_EQ(obj, static_cast<void*>(changes));
        // The query raised the count to two, so this release must answer one and leave the
        // creator's reference.
        EXPECT_EQ(changes->release(), 1u);
    }
    void* obj = &obj;
    EXPECT_EQ(changes->queryInterface(IParamValueQueue::iid.toTUID(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    obj = &obj;
    EXPECT_EQ(changes->queryInterface(nullptr, &obj), kNoInterface);  // no id at all
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(changes->queryInterface(IParameterChanges::iid.toTUID(), nullptr), kInvalidArgument);
    // This adds a reference to the one the list holds. When the list goes, one is left, and the
    // final release answers 0.
    ASSERT_EQ(queue->queryInterface(IParamValueQueue::iid.toTUID(), &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<void*>(queue));
    // A queue a processor keeps outlives the list that made it.
    changes->release();
    EXPECT_EQ(queue->getParameterId(), 1u);
    EXPECT_EQ(queue->release(), 0u);
}
