/*
 * Tests the links between ZBroadcaster and ZListener: adding and removing from either side,
 * destruction of either side, the enabled flags, and changes made while a notification is running.
 * Recorder and Destroyer append to the shared gCalls, so the tests clear it before they notify and
 * then compare the whole sequence, which checks order and missing calls together. Adder and
 * Destroyer alter the list or the broadcaster from inside a callback.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assert_capture.h"
#include "misc/zbroadcaster.h"
#include "misc/zlistener.h"

namespace {

std::vector<std::string> gCalls;

class Recorder : public ZListener {
public:
    explicit Recorder(std::string name) : name(std::move(name)) {}
    void ValueChanged(int32_t tag, float value) override {
        // The value is cut to an int for short text: tag 1 and value 2 at listener a read a:1=2.
        gCalls.push_back(name + ":" + std::to_string(tag) + "=" + std::to_string(int(value)));
    }
    void Message(int32_t code, void*) override { gCalls.push_back(name + ":msg" + std::to_string(code)); }
    std::string name;
};

TEST(ListenerBroadcaster, LinksAreSymmetricAndUnique) {
    ZBroadcaster b;
    Recorder l("l");
    EXPECT_TRUE(l.AddBroadcaster(&b));
    EXPECT_FALSE(l.AddBroadcaster(&b));
    // The link made from the listener's side counts as the same link here, so a duplicate is
    // refused from either side.
    EXPECT_FALSE(b.AddListener(&l));
    EXPECT_TRUE(b.HasListener(&l));
    EXPECT_FALSE(l.AddBroadcaster(nullptr));

    ZBroadcaster other;
    EXPECT_TRUE(other.AddListener(&l));
    EXPECT_TRUE(l.IsListeningTo(&other));

    EXPECT_TRUE(b.RemoveListener(&l));
    EXPECT_FALSE(l.IsListeningTo(&b));
    EXPECT_FALSE(l.RemoveBroadcaster(&b));
}

TEST(ListenerBroadcaster, DestroyingEitherSideDetachesIt) {
    Recorder a("a"), b("b"), c("c");
    {
        ZBroadcaster broadcaster;
        for (ZListener* l : {&a, &b, &c}) broadcaster.AddListener(l);
    }
    for (ZListener* l : {&a, &b, &c}) EXPECT_FALSE(l->RemoveBroadcaster(nullptr));
    // Declared outside the block so that it outlives shortLived, whose destructor must take itself
    // off the list.
    ZBroadcaster survivor;
    {
        Recorder shortLived("s");
        survivor.AddListener(&shortLived);
        survivor.AddListener(&a);
    }
    gCalls.clear();
    survivor.NotifyValueChanged(1, 2);  // would touch a destroyed listener if it were kept
    EXPECT_EQ(gCalls, std::vector<std::string>{"a:1=2"});
    EXPECT_TRUE(survivor.HasListener(&a));
}

TEST(ListenerBroadcaster, NotificationRespectsBothFlagsAndOrder) {
    ZBroadcaster broadcaster;
    Recorder a("a"), b("b"), c("c");
    for (ZListener* l : {&a, &b, &c}) broadcaster.AddListener(l);
    b.SetEnabled(false);
    gCalls.clear();
    broadcaster.NotifyValueChanged(7, 3);
    broadcaster.NotifyMessage(9, nullptr);
    // Listeners are called in the order they were added; b, disabled, is skipped for both the
    // value and the message.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:7=3", "c:7=3", "a:msg9", "c:msg9"}));
    broadcaster.SetEnabled(false);
    gCalls.clear();
    broadcaster.NotifyValueChanged(7, 3);
    EXPECT_TRUE(gCalls.empty());
}

// Adds a further listener to its broadcaster during a notification.
class Adder : public ZListener {
public:
    Adder(ZBroadcaster& b, ZListener& late) : b(b), late(late) {}
    // The list grows while the broadcaster is walking it, so the walk must not rely on a count or
    // iterator taken at its start.
    void ValueChanged(int32_t, float) override { b.AddListener(&late); }
    ZBroadcaster& b;
    ZListener& late;
};

TEST(ListenerBroadcaster, ListenerAddedDuringNotificationIsReached) {
    ZBroadcaster broadcaster;
    Recorder late("late");
    Adder adder(broadcaster, late);
    broadcaster.AddListener(&adder);
    gCalls.clear();
    broadcaster.NotifyValueChanged(1, 1);
    EXPECT_EQ(gCalls, std::vector<std::string>{"late:1=1"});
}

// Destroys the broadcaster it hears; with a nested notification first when asked.
class Destroyer : public ZListener {
public:
    explicit Destroyer(std::unique_ptr<ZBroadcaster>& owner) : owner(owner) {}
    void ValueChanged(int32_t tag, float value) override {
        if (nestOnce) {
            // Cleared before the nested call; otherwise the inner walk would come back here and
            // nest without end.
            nestOnce = false;
            gCalls.push_back("nest");
            owner->NotifyValueChanged(tag, value);
            // By now the inner walk has emptied owner, so the outer call must leave it alone.
            return;
        }
        Destroy();
    }
    void Message(int32_t, void*) override { Destroy(); }
    void Destroy() {
        gCalls.push_back("destroy");
        // Deletes the broadcaster while its notify call is still on the stack.
        owner.reset();
    }
    std::unique_ptr<ZBroadcaster>& owner;
    bool nestOnce = false;
};

TEST(ListenerBroadcaster, AListenerMayDestroyTheBroadcasterItHears) {
    // Value, message, and a value whose listener notifies again before the inner walk
    // destroys the broadcaster: both walks stop there and nothing of it is read again.
    for (int round = 0; round < 3; ++round) {
        Recorder before("before"), after("after");
        auto broadcaster = std::make_unique<ZBroadcaster>();
        Destroyer destroyer(broadcaster);
        destroyer.nestOnce = round == 2;
        for (ZListener* l : {static_cast<ZListener*>(&before), static_cast<ZListener*>(&destroyer),
                             static_cast<ZListener*>(&after)})
            broadcaster->AddListener(l);
        gCalls.clear();
        if (round == 1)
            broadcaster->NotifyMessage(4, nullptr);
        else
            broadcaster->NotifyValueChanged(1, 2);
        EXPECT_EQ(broadcaster, nullptr) << round;
        // In round 2 the inner walk starts again at before, hence its second entry; after is
        // missing from each list because it follows the destroyer.
        const std::vector<std::string> expected[] = {
            {"before:1=2", "destroy"}, {"before:msg4", "destroy"}, {"before:1=2", "nest", "before:1=2", "destroy"}};
        EXPECT_EQ(gCalls, expected[round]) << round;
        for (ZListener* l : {static_cast<ZListener*>(&before), static_cast<ZListener*>(&destroyer),
                             static_cast<ZListener*>(&after)})
            EXPECT_FALSE(l->RemoveBroadcaster(nullptr)) << round;  // every link went with it
    }
}

TEST(ListenerBroadcaster, ScopedSaversRestoreTheEarlierFlag) {
    Recorder l("l");
    for (bool before : {true, false}) {
        l.SetEnabled(before);
        {
            ZListenerStateSt saver(&l, false);
            EXPECT_FALSE(l.IsEnabled());
            // When the earlier flag was false, this makes the current one differ from it, so the
            // check below shows a real restore.
            l.SetEnabled(true);
        }
        EXPECT_EQ(l.IsEnabled(), before);
    }
    ZBroadcaster b;
    {
        ZBroadcasterStateSt saver(&b, false);
        EXPECT_FALSE(b.IsEnabled());
    }
    EXPECT_TRUE(b.IsEnabled());

    // Must exist before the null saver, whose failed checks would otherwise not be recorded.
    wmqtest::AssertCapture capture;
    { ZListenerStateSt nothing(nullptr); }
    // Stops the test on a wrong count, so the indexing below stays within the vector.
    ASSERT_EQ(wmqtest::AssertCapture::reports.size(), 2u);
    EXPECT_EQ(wmqtest::AssertCapture::reports[0].expression, "inListener != 0L");
    EXPECT_EQ(wmqtest::AssertCapture::reports[0].file, "wmq/common/misc/zlistener");
    EXPECT_EQ(wmqtest::AssertCapture::reports[1].expression, "mListener != 0L");
}

}  // namespace
