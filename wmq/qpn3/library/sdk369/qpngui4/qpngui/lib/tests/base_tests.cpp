/*
 * Checks reference counting, SharedPointer, the dispatch list and the debug hooks. Tracked objects
 * write to logs or counters outside themselves, so their end can be examined after they are gone.
 * The dispatch list cases change the list from inside a callback and compare the entries called in
 * that pass with those a second pass finds. The debug hooks are process-wide, so their fixture
 * captures the output and clears all three hooks after each test.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qpngui/lib/dispatchlist.h"
#include "qpngui/lib/qpnguibase.h"
#include "qpngui/lib/qpnguidebug.h"
#include "xhplat/text.h"

using namespace QPNGUI;

namespace {

// Counts its beforeDelete and destructor calls into a log that outlives it.
struct Tracked : CBaseObject {
  explicit Tracked(std::vector<std::string>& log) : log(log) {}
  ~Tracked() override { log.push_back("deleted"); }
  // Logs 0 for the count, because forget() lowers it before it calls this.
  void beforeDelete() override { log.push_back("beforeDelete " + std::to_string(getNbReference())); }
  std::vector<std::string>& log;
};

// The counter is a plain int: it is written only by the last forget(), which the test runs on its
// own thread after the others have been joined.
struct AtomicTracked : AtomicReferenceCounted {
  explicit AtomicTracked(int& deletions) : deletions(deletions) {}
  ~AtomicTracked() override { ++deletions; }
  int& deletions;
};

TEST(ReferenceCounting, LastForgetRunsBeforeDeleteOnceThenDeletes) {
  std::vector<std::string> log;
  auto* obj = new Tracked(log);
  EXPECT_EQ(obj->getNbReference(), 1);
  obj->remember();
  obj->forget();
  EXPECT_TRUE(log.empty());
  obj->forget();
  EXPECT_EQ(log, (std::vector<std::string>{"beforeDelete 0", "deleted"}));
}

// The creator's reference is held throughout, so the count cannot reach 0 inside the threads. A
// lost update among the 4 * 20000 pairs would leave a count other than 1 or delete the object
// early.
TEST(ReferenceCounting, AtomicCountSurvivesConcurrentRememberForget) {
  int deletions = 0;
  auto* obj = new AtomicTracked(deletions);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([obj] {
      for (int i = 0; i < 20000; ++i) {
        obj->remember();
        obj->forget();
      }
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(obj->getNbReference(), 1);
  EXPECT_EQ(deletions, 0);
  obj->forget();
  EXPECT_EQ(deletions, 1);
}

TEST(ReferenceCounting, BaseObjectIgnoresMessagesAndIsNotCopyable) {
  auto obj = owned(new CBaseObject);
  EXPECT_EQ(obj->notify(nullptr, "anything"), CBaseObject::kMessageUnknown);
  EXPECT_EQ(obj->newCopy(), nullptr);
}

TEST(SharedPointer, CountsFollowOwnership) {
  std::vector<std::string> log;
  auto* raw = new Tracked(log);
  {
    // Adopting takes over the creator's reference, so the count stays 1; the constructor on the
    // plain pointer below adds one of its own.
    SharedPointer<Tracked> adopted = owned(raw);
    EXPECT_EQ(raw->getNbReference(), 1);
    SharedPointer<Tracked> shared(raw);
    EXPECT_EQ(raw->getNbReference(), 2);
    SharedPointer<Tracked> copy = shared;
    EXPECT_EQ(raw->getNbReference(), 3);
    SharedPointer<Tracked> moved = std::move(copy);
    // The move hands the pointer on and empties its source, so no count changes.
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(raw->getNbReference(), 3);
    // Assigning the pointer already held changes no count.
    EXPECT_EQ(shared.assign(raw), raw);
    EXPECT_EQ(raw->getNbReference(), 3);
    shared.assign(nullptr);
    EXPECT_EQ(raw->getNbReference(), 2);
    SharedPointer<CBaseObject> base = moved;  // converting copy
    EXPECT_EQ(raw->getNbReference(), 3);
    base = moved;  // self-equal assignment
    EXPECT_EQ(raw->getNbReference(), 3);
  }
  // At the end of the block adopted, moved and base still held one reference each; the last of
  // them to go deleted the object, exactly once.
  EXPECT_EQ(log, (std::vector<std::string>{"beforeDelete 0", "deleted"}));
}

TEST(SharedPointer, AssignSwitchesObjects) {
  std::vector<std::string> logA, logB;
  auto a = owned(new Tracked(logA));
  auto b = owned(new Tracked(logB));
  SharedPointer<Tracked> holder(a);
  // References b before it lets go of a: a falls from 2 to 1 and b rises from 1 to 2.
  holder.assign(b);
  EXPECT_EQ(a->getNbReference(), 1);
  EXPECT_EQ(b->getNbReference(), 2);
  // Drops the last reference to the first object, which logs beforeDelete and the deletion, hence
  // two entries.
  a = nullptr;
  EXPECT_EQ(logA.size(), 2u);
  EXPECT_TRUE(logB.empty());
}

// ---- DispatchList ----

struct ListCase {
  // Becomes the name of the test instance, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // Runs inside the callback for entry `current`.
  std::function<void(DispatchList<int>&, int current)> action;
  // Always the entries present when the pass began; the effect of the action shows only in
  // entriesAfter.
  std::vector<int> calledInPass;
  std::vector<int> entriesAfter;
};

class DispatchListCases : public testing::TestWithParam<ListCase> {};

TEST_P(DispatchListCases, QueuesChangesUntilThePassEnds) {
  const ListCase& c = GetParam();
  DispatchList<int> list;
  for (int i : {1, 2, 3})
    list.add(i);
  std::vector<int> called;
  list.forEach([&](int x) {
    called.push_back(x);
    c.action(list, x);
  });
  EXPECT_EQ(called, c.calledInPass);
  std::vector<int> after;
  // A second pass, which changes nothing, reads out what the list holds after the queued changes
  // were applied.
  list.forEach([&](int x) { after.push_back(x); });
  EXPECT_EQ(after, c.entriesAfter);
}

// Removing takes effect after the pass even for the entry being called, and a removal of 3 queued
// at entry 1 still lets 3 be called. Adding 1 again makes a second entry, so the list ends as 1,
// 2, 3, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DispatchListCases,
    testing::Values(
        ListCase{"RemoveSelf", [](auto& l, int x) { if (x == 2) l.remove(2); }, {1, 2, 3}, {1, 3}},
        ListCase{"RemoveLaterEntryStillCalled", [](auto& l, int x) { if (x == 1) l.remove(3); }, {1, 2, 3}, {1, 2}},
        ListCase{"AddedNotCalledInPass", [](auto& l, int x) { if (x == 1) l.add(4); }, {1, 2, 3}, {1, 2, 3, 4}},
        ListCase{"AddAndRemoveSamePass",
                 [](auto& l, int x) {
                   if (x == 1) {
                     l.remove(4);  // queued before the addition, still applied after it
                     // Additions are applied before removals whatever the order of the calls, so 4
                     // enters the list and leaves it again, and 1, 2, 3 remain.
                     l.add(4);
                   }
                 },
                 {1, 2, 3}, {1, 2, 3}},
        ListCase{"RemoveMissingChangesNothing", [](auto& l, int x) { if (x == 1) l.remove(9); }, {1, 2, 3}, {1, 2, 3}},
        ListCase{"DuplicatesStay", [](auto& l, int x) { if (x == 3) l.add(1); }, {1, 2, 3}, {1, 2, 3, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DispatchList, NestedPassLeavesQueuesToTheOutermost) {
  DispatchList<int> list;
  list.add(1);
  list.add(2);
  bool seenInsideNested = false;
  list.forEach([&](int x) {
    if (x != 1)
      return;
    list.remove(2);
    // If the end of this inner pass applied the queue, 2 would be gone before the next inner pass
    // looks for it.
    list.forEach([&](int) {});
    // The nested pass ended, but the removal waits for the outer one.
    list.forEach([&](int y) { seenInsideNested |= (y == 2); });
  });
  EXPECT_TRUE(seenInsideNested);
  std::vector<int> after;
  list.forEach([&](int x) { after.push_back(x); });
  EXPECT_EQ(after, std::vector<int>{1});
}

TEST(DispatchList, ThrowingCallbackDoesNotLeaveTheListDispatching) {
  DispatchList<int> list;
  list.add(1);
  EXPECT_THROW(list.forEach([&](int) {
    // Queued when the exception leaves the pass, and still applied: 2 is in the list at the end.
    list.add(2);
    throw std::runtime_error("x");
  }),
               std::runtime_error);
  list.remove(1);  // applied at once again
  std::vector<int> after;
  list.forEach([&](int x) { after.push_back(x); });
  EXPECT_EQ(after, std::vector<int>{2});
}

// ---- assertion hook and debug output ----

class DebugHooks : public testing::Test {
protected:
  // The sink captures the fixture, so it must be cleared before the fixture is destroyed;
  // TearDown() does that even after a failed check.
  void SetUp() override {
    setDebugSink([this](const std::u16string& text) { output.push_back(xhplat::Utf16ToUtf8(text)); });
  }
  void TearDown() override {
    setDebugSink({});
    setProcessClock({});
    setAssertionHandler({});
  }
  std::vector<std::string> output;
};

TEST_F(DebugHooks, AssertionGoesToTheInstalledHandlerOnly) {
  EXPECT_FALSE(hasAssertionHandler());
  reportAssertion("wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cview", "350", "");  // no handler: nothing
  std::vector<std::string> seen;
  setAssertionHandler([&](const char* file, const char* line, const char* desc) {
    seen.push_back(std::string(file) + ":" + line + ":" + (desc ? desc : "<null>"));
  });
  EXPECT_TRUE(hasAssertionHandler());
  reportAssertion("wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cview", "392");
  // The omitted description arrives as a null pointer, which the handler has to test before it
  // builds a string from it.
  EXPECT_EQ(seen, std::vector<std::string>{"wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cview:392:<null>"});
  setAssertionHandler({});
  EXPECT_FALSE(hasAssertionHandler());
}

TEST_F(DebugHooks, HandlerExceptionReachesTheCaller) {
  setAssertionHandler([](const char*, const char*, const char*) { throw std::logic_error("stop"); });
  EXPECT_THROW(reportAssertion("f", "1", "d"), std::logic_error);
}

TEST_F(DebugHooks, DebugMessageIsFormattedCutAndNeverEmpty) {
  printDebugMessage("%s took %d\n", "draw", 12);
  printDebugMessage("%s", "");
  // The 300-byte buffer keeps 299 of the 400 characters and the terminating zero.
  printDebugMessage("%s", std::string(400, 'x').c_str());
  printDebugMessage("%s", "\xC3\xA9t\xC3\xA9");  // UTF-8 survives the trip through UTF-16
  ASSERT_EQ(output.size(), 4u);
  EXPECT_EQ(output[0], "draw took 12\n");
  EXPECT_EQ(output[1], "Empty string\n");
  EXPECT_EQ(output[2], std::string(299, 'x'));
  EXPECT_EQ(output[3], "\xC3\xA9t\xC3\xA9");
}

TEST_F(DebugHooks, TimingScopePrintsOnceAtFirstStop) {
  int32_t now = 1000;
  // The clock reads the local variable by reference, so each assignment to it moves the time: 1025
  // - 1000 = 25, and for the destructor case 2007 - 2000 = 7. The second stop() at 2000 prints
  // nothing.
  setProcessClock([&] { return now; });
  {
    TimingScope scope("layout");
    now = 1025;
    scope.stop();
    now = 2000;
    scope.stop();
  }
  { TimingScope idle(nullptr, false); }
  {
    TimingScope byDestructor("paint");
    now = 2007;
  }
  EXPECT_EQ(output, (std::vector<std::string>{"layout took 25\n", "paint took 7\n"}));
}

TEST_F(DebugHooks, TimingScopeStaysStoppedWhenTheClockCannotTell) {
  // The -1 is turned into a start time of 0, which stop() takes as not running.
  setProcessClock([] { return -1; });
  { TimingScope scope("x"); }
  EXPECT_TRUE(output.empty());
}

}  // namespace
