/*
 * Tests the array and the linked list through their common container interface, then the points
 * where they differ. The typed tests run once for each class: Make builds an empty container,
 * Filled adds the values, and Walk reads them back with a fresh iterator. The plain tests cover
 * array growth, vacated slots and resizing, and the list's head and tail links. The last test uses
 * a reference-counting stub to see that a value list takes and returns its references.
 */
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "extbase/pvaluelist.h"
#include "extbase/tcontainer.h"

using namespace Kestrafin;

namespace {

// Not zero, so a returned null element cannot be confused with a value-initialised uint32.
constexpr uint32 kNull = 0xDEAD;

// Both containers under one contract, with a null element that no case stores.
template <class C>
std::unique_ptr<C> Make();
template <>
std::unique_ptr<TArray<uint32>> Make() {
    return std::make_unique<TArray<uint32>>(0, 10, kNull);
}
template <>
std::unique_ptr<TLinkedList<uint32>> Make() {
    return std::make_unique<TLinkedList<uint32>>(kNull);
}

template <class C>
std::unique_ptr<C> Filled(std::vector<uint32> values) {
    auto c = Make<C>();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    for (uint32 v : values) EXPECT_TRUE(c->add(v));
    return c;
}

template <class T>
std::vector<T> Walk(TContainer<T>& c) {
    std::vector<T> out;
    std::unique_ptr<TIterator<T>> it(c.newIterator());
    while (!it->done()) out.push_back(it->next());
    return out;
}

template <class C>
class Containers : public ::testing::Test {};
using Both = ::testing::Types<TArray<uint32>, TLinkedList<uint32>>;
// Each TYPED_TEST below is instantiated for both types, with TypeParam naming the container under
// test.
TYPED_TEST_SUITE(Containers, Both);

}  // namespace

TYPED_TEST(Containers, AccessAndSearchMissesGiveTheNullElement) {
    auto c = Filled<TypeParam>({7, 8, 7});
    TContainer<uint32>& base = *c;
    // The containers' own code and the generic walk of the base class answer alike.
    for (bool generic : {false, true}) {
        SCOPED_TRACE(generic ? "generic" : "direct");
        // The qualified name switches off virtual dispatch, so the base class version runs even
        // though both containers override it. It still gets its iterator through the virtual
        // newIterator.
        auto at = [&](int32 i) -> uint32& { return generic ? base.TContainer<uint32>::at(i) : base.at(i); };
        auto lookup = [&](uint32 v) -> uint32& {
            return generic ? base.TContainer<uint32>::lookup(v) : base.lookup(v);
        };
        auto contains = [&](uint32 v) { return generic ? base.TContainer<uint32>::contains(v) : base.contains(v); };
        auto occurrences = [&](uint32 v) {
            return generic ? base.TContainer<uint32>::occurrences(v) : base.occurrences(v);
        };
        EXPECT_EQ(at(0), 7u);
        EXPECT_EQ(at(2), 7u);
        EXPECT_EQ(at(-1), kNull);
        EXPECT_EQ(at(3), kNull);
        // Compares addresses: lookup must return the stored element itself, and the first 7 at
        // index 0 rather than the equal one at index 2.
        EXPECT_EQ(&lookup(7), &at(0));
        EXPECT_EQ(lookup(9), kNull);
        // Writing through a miss changes nothing the container gives later.
        at(3) = 5;
        // Each miss refreshes the returned copy from the null element, so the 5 and 6 written here
        // are gone by the next miss.
        lookup(9) = 6;
        EXPECT_EQ(at(-1), kNull);
        EXPECT_EQ(lookup(9), kNull);
        EXPECT_EQ(c->getNullElement(), kNull);
        // 5 is the value written through at(3) above; it must not have become an element.
        EXPECT_FALSE(contains(5));
        std::unique_ptr<TIterator<uint32>> it(c->newIterator());
        // last stands on index 2 and next steps past it, so the write below goes to a miss and not
        // to an element.
        it->last();
        it->next();
        it->current() = 4;  // past the end: a miss as well
        EXPECT_EQ(it->current(), kNull);
        EXPECT_TRUE(contains(8));
        EXPECT_FALSE(contains(9));
        EXPECT_EQ(occurrences(7), 2);
        EXPECT_EQ(occurrences(9), 0);
    }
    EXPECT_EQ(c->total(), 3);
    EXPECT_FALSE(c->isEmpty());
}

TYPED_TEST(Containers, RemovalsKeepOrderAndRefuseMisses) {
    struct Case {
        const char* name;
        std::vector<uint32> start;
        // Takes the base class, so one table of cases serves both containers and each call goes
        // through virtual dispatch.
        std::function<bool(TContainer<uint32>&)> op;
        bool result;
        std::vector<uint32> left;
    };
    const std::vector<Case> cases = {
        {"index 0 of three", {1, 2, 3}, [](auto& c) { return c.removeAt(0); }, true, {2, 3}},
        {"middle index", {1, 2, 3}, [](auto& c) { return c.removeAt(1); }, true, {1, 3}},
        {"last index", {1, 2, 3}, [](auto& c) { return c.removeAt(2); }, true, {1, 2}},
        {"index -1", {1, 2, 3}, [](auto& c) { return c.removeAt(-1); }, false, {1, 2, 3}},
        {"index = count", {1, 2, 3}, [](auto& c) { return c.removeAt(3); }, false, {1, 2, 3}},
        {"first equal element", {4, 5, 4}, [](auto& c) { return c.remove(4); }, true, {5, 4}},
        {"absent element", {4, 5}, [](auto& c) { return c.remove(6); }, false, {4, 5}},
        {"at iterator", {4, 5, 6},
         [](auto& c) {
             std::unique_ptr<TIterator<uint32>> it(c.newIterator());
             // One step from the start puts the iterator on 5, which leaves {4, 6} after the
             // removal.
             it->next();
             return c.removeAtIterator(*it);
         },
         true, {4, 6}},
        {"all", {4, 5, 6}, [](auto& c) { c.removeAll(); return true; }, true, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = Filled<TypeParam>(k.start);
        EXPECT_EQ(k.op(*c), k.result);
        EXPECT_EQ(Walk(*c), k.left);
        EXPECT_EQ(c->total(), int32(k.left.size()));
        // The index equal to the count is the first one past the end. After a removal it must give
        // the null element and not the value that used to be there.
        EXPECT_EQ(c->at(c->total()), kNull);
        // Still usable after the removal.
        EXPECT_TRUE(c->add(99));
        // The new element must come last, which for the list means the removal left the tail
        // pointer right.
        EXPECT_EQ(c->at(c->total() - 1), 99u);
    }
}

// Removes an element in the middle of a walk. The array shifts later elements down under an
// unchanged position, while the list moves the iterator to the next node before freeing the
// current one. Either way no element is skipped or visited twice.
TYPED_TEST(Containers, RemovalAtTheIteratorLeavesItOnTheFollowingElement) {
    struct Case {
        const char* name;
        std::vector<uint32> start;
        uint32 removed;  // removed when the walk reaches it
        std::vector<uint32> visited;
        std::vector<uint32> left;
    };
    const std::vector<Case> cases = {
        {"middle of three", {1, 2, 3}, 2, {1, 2, 3}, {1, 3}},
        {"first", {1, 2, 3}, 1, {1, 2, 3}, {2, 3}},
        {"last", {1, 2, 3}, 3, {1, 2, 3}, {1, 2}},
        {"only", {1}, 1, {1}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = Filled<TypeParam>(k.start);
        std::unique_ptr<TIterator<uint32>> it(c->newIterator());
        std::vector<uint32> visited;
        while (!it->done()) {
            if (it->current() == k.removed) {
                // Recorded before the removal, because current returns a reference into the slot
                // or node that the removal overwrites or frees.
                visited.push_back(it->current());
                // ASSERT ends the test on failure; otherwise the loop would stay on the same
                // element forever.
                ASSERT_TRUE(c->removeAtIterator(*it));
                // No next here, as the iterator already stands on the following element. With {1,
                // 2, 3} and 2 removed it now stands on 3, and another step would miss it.
                continue;
            }
            visited.push_back(it->next());
        }
        EXPECT_EQ(visited, k.visited);
        EXPECT_EQ(Walk(*c), k.left);
        EXPECT_TRUE(c->add(9));  // head and tail still right
        std::vector<uint32> grown = k.left;
        grown.push_back(9);
        EXPECT_EQ(Walk(*c), grown);
    }
}

TYPED_TEST(Containers, IteratorsStepBothWaysAndEndOnTheNullElement) {
    auto c = Filled<TypeParam>({1, 2, 3});
    std::unique_ptr<TIterator<uint32>> it(c->newIterator());
    EXPECT_EQ(it->current(), 1u);
    EXPECT_EQ(it->next(), 1u);
    EXPECT_EQ(it->next(), 2u);
    // Two steps from 1 put the iterator on 3; previous returns that 3 and moves back to 2.
    EXPECT_EQ(it->previous(), 3u);  // the current one, then a step back
    EXPECT_EQ(it->current(), 2u);
    it->last();
    EXPECT_EQ(it->next(), 3u);
    EXPECT_TRUE(it->done());
    EXPECT_EQ(it->next(), kNull);
    EXPECT_EQ(it->current(), kNull);
    it->first();
    // Stepping back from the first element leaves the array iterator at position -1 and the list
    // iterator on a null node; done is true for both.
    EXPECT_EQ(it->previous(), 1u);
    EXPECT_TRUE(it->done());  // nothing before the start

    auto empty = Make<TypeParam>();
    std::unique_ptr<TIterator<uint32>> none(empty->newIterator());
    EXPECT_TRUE(none->done());
    EXPECT_EQ(none->next(), kNull);
    EXPECT_TRUE(empty->isEmpty());
}

TYPED_TEST(Containers, NewInstanceIsAnEmptyContainerOfTheSameClass) {
    auto c = Filled<TypeParam>({1, 2});
    std::unique_ptr<TContainer<uint32>> fresh(c->newInstance());
    // The cast fails if newInstance returns some other container class.
    ASSERT_NE(dynamic_cast<TypeParam*>(fresh.get()), nullptr);
    EXPECT_EQ(fresh->total(), 0);
    // The source already has capacity, 10 slots for the array and 2 nodes for the list, so 0 shows
    // that none of it was carried over.
    EXPECT_EQ(fresh->capacity(), 0);
    EXPECT_EQ(fresh->at(0), kNull);
    // It takes elements: a new array grows by the step of 10, a list by one node.
    EXPECT_TRUE(fresh->add(5));
    EXPECT_EQ(fresh->capacity(), (std::is_same_v<TypeParam, TArray<uint32>> ? 10 : 1));
}

TEST(TArray, GrowthSteps) {
    // Step 10: 10 slots fill, the 11th add grows to 10 + 10 = 20.
    TArray<uint32> tens(0, 10);
    for (uint32 i = 0; i < 10; ++i) ASSERT_TRUE(tens.add(i));
    EXPECT_EQ(tens.capacity(), 10);
    ASSERT_TRUE(tens.add(10));
    EXPECT_EQ(tens.capacity(), 20);
    EXPECT_EQ(tens.at(10), 10u);
    EXPECT_EQ(tens.at(0), 0u);

    // Doubling: an empty array takes 10, a full one twice its slots.
    TArray<uint32> doubling(0, TArrayBase<uint32>::kDoubling);
    ASSERT_TRUE(doubling.add(1));
    EXPECT_EQ(doubling.capacity(), 10);
    // One element plus these ten makes 11; the 11th add finds all 10 slots full and doubles them
    // to 20.
    for (uint32 i = 0; i < 10; ++i) ASSERT_TRUE(doubling.add(i));
    EXPECT_EQ(doubling.capacity(), 20);
    // 20 full: the 21st add doubles to 40 (a step of 10 would give 30).
    for (uint32 i = 0; i < 10; ++i) ASSERT_TRUE(doubling.add(i));
    EXPECT_EQ(doubling.capacity(), 40);
    EXPECT_EQ(doubling.total(), 21);

    // No growth: a full array refuses and keeps what it has.
    TArray<uint32> fixed(2, TArrayBase<uint32>::kNoGrowth);
    EXPECT_TRUE(fixed.add(1));
    EXPECT_TRUE(fixed.add(2));
    EXPECT_FALSE(fixed.add(3));
    EXPECT_EQ(fixed.total(), 2);
    EXPECT_EQ(fixed.capacity(), 2);
    // With no slots and no growth, even the first add has to fail.
    TArray<uint32> none(0, TArrayBase<uint32>::kNoGrowth);
    EXPECT_FALSE(none.add(1));
}

TEST(TArray, RemovalWritesTheNullElementIntoTheVacatedSlot) {
    TArray<uint32> a(0, 10, kNull);
    for (uint32 v : {1u, 2u, 3u}) a.add(v);
    ASSERT_TRUE(a.removeAt(0));
    // Reads the raw slots because at(2) is now past the count and would give the null element
    // whatever the slot held.
    const uint32* slots = a.data();
    EXPECT_EQ(slots[0], 2u);
    EXPECT_EQ(slots[1], 3u);
    EXPECT_EQ(slots[2], kNull);

    // slots stays valid across this call, since removeAll overwrites the used slots in place and
    // frees nothing.
    a.removeAll();
    EXPECT_EQ(slots[0], kNull);
    EXPECT_EQ(slots[1], kNull);
    EXPECT_EQ(a.capacity(), 10);  // remove all keeps the slots
}

TEST(TArray, ResizeCutsOrFrees) {
    TArray<uint32> a(0, 10, kNull);
    for (uint32 v : {1u, 2u, 3u, 4u}) a.add(v);
    // Keeps min(4, 2) = 2 elements, so both the count and the capacity drop to 2.
    ASSERT_TRUE(a.resize(2));
    EXPECT_EQ(a.capacity(), 2);
    EXPECT_EQ(a.total(), 2);
    EXPECT_EQ(a.at(1), 2u);
    EXPECT_EQ(a.at(2), kNull);
    ASSERT_TRUE(a.resize(0));
    EXPECT_EQ(a.capacity(), 0);
    EXPECT_EQ(a.total(), 0);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_TRUE(a.add(5));  // grows again from nothing
    EXPECT_EQ(a.capacity(), 10);
}

TEST(TArray, IndexOfAndInsertPosition) {
    TArray<uint32> a;
    for (uint32 v : {5u, 6u, 5u}) a.add(v);
    EXPECT_EQ(a.indexOf(5), 0);
    EXPECT_EQ(a.indexOf(6), 1);
    EXPECT_EQ(a.indexOf(7), -1);
    // The array appends, so the insert position equals the count of 3.
    EXPECT_EQ(a.insertPosition(), 3);
    EXPECT_EQ(a.at(-1), 0u);  // the default null element
}

TEST(TLinkedList, HeadAndTailFollowRemovals) {
    TLinkedList<uint32> one;
    one.add(1);
    // Removing the only node must clear the tail as well as the head, or the next add would link
    // its node to a freed one.
    ASSERT_TRUE(one.removeAt(0));
    EXPECT_EQ(one.headNode(), nullptr);
    EXPECT_EQ(one.tailNode(), nullptr);
    EXPECT_TRUE(one.add(2));  // the list works from empty again
    EXPECT_EQ(one.headNode(), one.tailNode());

    TLinkedList<uint32> three;
    for (uint32 v : {1u, 2u, 3u}) three.add(v);
    // Fetched before the removal so it can be compared with the new tail; only the third node is
    // deleted, so the pointer stays valid.
    auto* second = three.headNode()->next;
    ASSERT_TRUE(three.removeAt(2));
    EXPECT_EQ(three.tailNode(), second);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_TRUE(three.add(4));  // appends after the new tail
    EXPECT_EQ(Walk(three), (std::vector<uint32>{1, 2, 4}));
    // A list has no spare room: its capacity is its node count, 3 - 1 + 1 = 3.
    EXPECT_EQ(three.capacity(), 3);
}

TEST(TLinkedList, RemovalAtTheIteratorTakesTheFirstEqualElement) {
    // The iterator stands on the second 1: the first 1 goes, and the iterator stays on its own
    // node, which is still in the list.
    TLinkedList<uint32> list(kNull);
    for (uint32 v : {1u, 2u, 1u, 3u}) list.add(v);
    std::unique_ptr<TIterator<uint32>> it(list.newIterator());
    it->next();
    it->next();
    ASSERT_EQ(it->current(), 1u);
    // Removal searches by value from the head, so it unlinks the first node. The iterator stands
    // on the third, which is a different node, and is left alone.
    ASSERT_TRUE(list.removeAtIterator(*it));
    EXPECT_EQ(Walk(list), (std::vector<uint32>{2, 1, 3}));
    EXPECT_EQ(it->next(), 1u);
    EXPECT_EQ(it->next(), 3u);
    EXPECT_TRUE(it->done());

    // A finished iterator stands on no node: removing its null element, when the list holds
    // it, leaves the iterator finished.
    TLinkedList<uint32> nulls(0);
    for (uint32 v : {5u, 0u, 6u}) nulls.add(v);
    std::unique_ptr<TIterator<uint32>> end(nulls.newIterator());
    while (!end->done()) end->next();
    // current gives the null element 0, which matches the stored 0 in the middle, so the call
    // succeeds and leaves {5, 6}.
    ASSERT_TRUE(nulls.removeAtIterator(*end));
    EXPECT_TRUE(end->done());
    EXPECT_EQ(Walk(nulls), (std::vector<uint32>{5, 6}));
}

namespace {

// Counts its references; never deleted by release.
class Counted : public FUnknown {
public:
    tresult XH_COMCALL queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 XH_COMCALL addRef() override { return uint32(++refs); }
    uint32 XH_COMCALL release() override { return uint32(--refs); }
    // Starts at 1 for the test's own reference; an entry raises it to 2 and the list's end brings
    // it back to 1. The objects live on the stack, so release must not delete them.
    int32 refs = 1;
};

}  // namespace

TEST(PValueList, EntriesHoldAReferenceThatTheListReleases) {
    Counted a, b;
    {
        PValueList list;
        list.add(new PValueEntry(&a, "Reverb Type"));
        list.add(new PValueEntry(&b, "Input Level"));
        // An entry without a value and, below, a null entry: the list's destructor must get
        // through both, with nothing to release.
        list.add(new PValueEntry(nullptr, "Empty"));
        list.add(nullptr);
        EXPECT_EQ(a.refs, 2);
        EXPECT_EQ(b.refs, 2);
        EXPECT_EQ(list.at(1)->name.compare(ConstString("Input Level")), 0);
    }
    // The inner block has ended and destroyed the list, so only the test's own references remain.
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 1);
}
