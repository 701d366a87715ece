/*
 * Exercises assertion reporting, singleton teardown and the re-entrant lock through their visible
 * effects. The reporter tests keep a DebugCapture on the stack, set its static switches, trigger a
 * report and then read back what was printed, notified and broken on. The singleton tests follow
 * destruction through a log that the objects write to as they die. The lock test uses short-lived
 * threads that are joined at once, so their results can be read without further synchronisation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/source/fdebug.h"
#include "base/source/flock.h"
#include "base/source/fobject.h"
#include "base/source/fsingleton.h"
#include "debug_capture.h"

using namespace Kestrafin;
using sdktest::DebugCapture;

namespace {

TEST(DebugReporter, BreaksOnlyWithAnAttachedDebuggerThatTheFilterAllows) {
    struct Case {
        bool attached;
        bool neverBreak;
        bool withFilter;
        bool filterAnswer;
        int breaks;
    } cases[] = {
        {false, false, false, false, 0}, {false, false, true, true, 0}, {true, false, false, false, 1},
        {true, false, true, false, 0},   {true, false, true, true, 1},  {true, true, false, false, 0},
    };
    // The second case installs a filter and the third expects a break without one, so the table
    // relies on a new capture per round to drop the previous round's filter and records.
    for (const Case& c : cases) {
        DebugCapture capture;
        DebugCapture::attached = c.attached;
        DebugCapture::filterAnswer = c.filterAnswer;
        gDebugNeverBreak = c.neverBreak;
        // The lambda captures nothing, so the case's answer reaches it through the static
        // DebugCapture::filterAnswer.
        if (c.withFilter) gDebugBreakFilter = [](const char*) { return DebugCapture::filterAnswer; };
        debugBreakReport("%s(%d) : Assert failed: %s\n", "a.cpp", 12, "x > 0");
        EXPECT_EQ(DebugCapture::printed, std::vector<std::string>{"a.cpp(12) : Assert failed: x > 0\n"});
        EXPECT_EQ(DebugCapture::notified, DebugCapture::printed);
        EXPECT_EQ(DebugCapture::breaks, c.breaks) << c.attached << c.neverBreak << c.withFilter << c.filterAnswer;
    }
}

TEST(DebugReporter, PrintNeverBreaksAndCutsLongTexts) {
    DebugCapture capture;
    DebugCapture::attached = true;
    // Longer than the print buffer. One place in the buffer goes to the terminator, so
    // kDebugPrintBufferSize - 1 characters survive.
    const std::string longText(12000, 'x');
    debugPrint("%s", longText.c_str());
    ASSERT_EQ(DebugCapture::printed.size(), 1u);
    EXPECT_EQ(DebugCapture::printed[0], std::string(kDebugPrintBufferSize - 1, 'x'));
    EXPECT_TRUE(DebugCapture::notified.empty());
    EXPECT_EQ(DebugCapture::breaks, 0);
}

TEST(DebugReporter, FailedCheckNamesFileLineAndExpression) {
    DebugCapture capture;
    const int value = 3;
    // The failing assertion must stay on the very next line. Anything inserted between the two
    // shifts its line number and fails the comparison below.
    const int line = __LINE__ + 1;
    KESTRAFIN_ASSERT(value == 4);
    KESTRAFIN_ASSERT(value == 3);
    ASSERT_EQ(DebugCapture::printed.size(), 1u);
    EXPECT_EQ(DebugCapture::printed[0],
              std::string(__FILE__) + "(" + std::to_string(line) + ") : Assert failed: value == 4\n");
}

TEST(DebugReporter, ReportLocationOnlyWithABreakFilter) {
    DebugCapture capture;
    debugReportLocation("what", "fn", "f.cpp", 9);
    EXPECT_TRUE(DebugCapture::printed.empty());
    // The filter's answer does not matter here: having one installed is enough to get the location
    // printed, even when it says no.
    gDebugBreakFilter = [](const char*) { return false; };
    // The %s comes out unchanged, which shows that the description is copied as text and not used
    // as a format.
    debugReportLocation("what %s", "fn", "f.cpp", 9);
    EXPECT_EQ(DebugCapture::printed, std::vector<std::string>{"what %s at fn, f.cpp:9"});
}

// Appends its id to the log when destroyed. It keeps a reference to the vector, so the vector must
// outlive the object.
class Counted : public FObject {
public:
    explicit Counted(std::vector<int>& log, int id) : log(log), id(id) {}
    ~Counted() override { log.push_back(id); }

private:
    std::vector<int>& log;
    int id;
};

TEST(Singletons, ReleasedInRegistrationOrderAndRefusedAfterTermination) {
    DebugCapture capture;
    std::vector<int> released;
    FObject* first = nullptr;
    FObject* second = nullptr;
    {
        SingletonList registry;
        registry.lock();
        first = new Counted(released, 1);
        // The address of the variable is registered, not just the object, which is how terminate()
        // can set the caller's pointer to null.
        registry.registerInstance(&first);
        second = new Counted(released, 2);
        registry.registerInstance(&second);
        registry.unlock();
        EXPECT_EQ(registry.size(), 2u);

        registry.terminate();
        EXPECT_EQ(released, (std::vector<int>{1, 2}));
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(second, nullptr);
        EXPECT_TRUE(registry.isTerminated());
        EXPECT_TRUE(DebugCapture::printed.empty());

        // Registration after termination reports an assertion and takes nothing over, so the
        // reference count stays at one and the caller has to release the object.
        FObject* late = new Counted(released, 3);
        registry.registerInstance(&late);
        EXPECT_EQ(registry.size(), 0u);
        ASSERT_EQ(DebugCapture::printed.size(), 1u);
        EXPECT_NE(DebugCapture::printed[0].find(") : Assert failed: singletonsTerminated == false\n"),
                  std::string::npos);
        EXPECT_EQ(late->getRefCount(), 1);  // still the caller's
        late->release();
    }
    EXPECT_EQ(released, (std::vector<int>{1, 2, 3}));
}

TEST(Singletons, ModuleSingletonIsCreatedOnce) {
    // Static, so the variable's address stays valid after the test has returned.
    static FObject* variable = nullptr;
    FObject* a = getSingleton<FObject>(variable);
    FObject* b = getSingleton<FObject>(variable);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(SingletonRegistry::isTerminated());
    EXPECT_EQ(a->getRefCount(), 1);
}

TEST(FLock, TryLockFailsOnlyWhileAnotherThreadHoldsIt) {
    Base::Thread::FLock lock("test");
    // The holder's calls nest: lock and trylock make two, the first unlock leaves one, so the
    // other thread is still refused. The second unlock frees it.
    lock.lock();
    EXPECT_TRUE(lock.trylock());  // re-entrant for the holder
    lock.unlock();
    bool otherGot = true;
    std::thread([&] { otherGot = lock.trylock(); }).join();
    EXPECT_FALSE(otherGot);
    lock.unlock();
    std::thread([&] {
        otherGot = lock.trylock();
        // The thread that obtained the lock gives it back itself before it ends.
        if (otherGot) lock.unlock();
    }).join();
    EXPECT_TRUE(otherGot);
}

}  // namespace
