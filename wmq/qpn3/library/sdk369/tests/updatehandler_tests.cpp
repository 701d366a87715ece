// The update handler: registration, immediate and deferred notification, removal during a
// notification, overflow and the debug listing.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "debug_capture.h"
#include "update_fixtures.h"

using namespace Kestrafin;
using sdktest::Dependent;
using sdktest::LocalHandler;
using sdktest::Watched;

namespace {

class UpdateHandlerTest : public ::testing::Test {
protected:
    LocalHandler h;
    Watched object;
    Dependent a, b;
    FUnknown* id() { return static_cast<IDependent*>(&object); }
};

TEST_F(UpdateHandlerTest, TriggerWithoutDependentsStillCallsUpdateDone) {
    EXPECT_EQ(h->triggerUpdates(&object, IDependent::kChanged), kResultFalse);
    EXPECT_EQ(object.done, std::vector<int32>{IDependent::kChanged});
    // Message 2 (destroyed) never reaches updateDone.
    EXPECT_EQ(h->triggerUpdates(&object, IDependent::kDestroyed), kResultFalse);
    EXPECT_EQ(object.done.size(), 1u);
    EXPECT_EQ(h->triggerUpdates(nullptr, 1), kResultFalse);
}

TEST_F(UpdateHandlerTest, DependentsAreToldInRegistrationOrder) {
    std::vector<Dependent*> order;
    a.onUpdate = [&] { order.push_back(&a); };
    b.onUpdate = [&] { order.push_back(&b); };
    ASSERT_EQ(h->addDependent(&object, &b), kResultOk);
    ASSERT_EQ(h->addDependent(&object, &a), kResultOk);
    EXPECT_EQ(h->addDependent(&object, nullptr), kResultFalse);
    EXPECT_EQ(h->addDependent(nullptr, &a), kResultFalse);

    object.changed(7);  // through FObject's handler
    EXPECT_EQ(order, (std::vector<Dependent*>{&b, &a}));
    ASSERT_EQ(a.updates.size(), 1u);
    EXPECT_EQ(a.updates[0].first, id());
    EXPECT_EQ(a.updates[0].second, 7);
    EXPECT_EQ(object.done, std::vector<int32>{7});
}

TEST_F(UpdateHandlerTest, SameDependentTwiceIsToldTwiceAndRemovedAtOnce) {
    h->addDependent(&object, &a);
    h->addDependent(&object, &a);
    EXPECT_EQ(h->triggerUpdates(&object, 1), kResultOk);
    EXPECT_EQ(a.updates.size(), 2u);
    EXPECT_EQ(h->countDependencies(&object), 2u);
    EXPECT_EQ(h->removeDependent(&object, &a), kResultOk);
    EXPECT_FALSE(h->hasDependents(&object));
    EXPECT_EQ(h->removeDependent(nullptr, nullptr), kResultFalse);
}

TEST_F(UpdateHandlerTest, DependentRemovedDuringANotificationIsNotCalledLater) {
    // a removes b (registered after it) and itself; b must not be called in this round.
    a.onUpdate = [&] {
        h->removeDependent(&object, &b);
        h->removeDependent(&object, &a);
    };
    h->addDependent(&object, &a);
    h->addDependent(&object, &b);
    h->triggerUpdates(&object, 1);
    EXPECT_EQ(a.updates.size(), 1u);
    EXPECT_TRUE(b.updates.empty());
    EXPECT_FALSE(h->hasDependents(&object));
}

TEST_F(UpdateHandlerTest, RemovingADependentFromEveryObject) {
    Watched other;
    h->addDependent(&object, &a);
    h->addDependent(&other, &a);
    h->addDependent(&other, &b);
    h->deferUpdates(&other, 1);
    EXPECT_EQ(h->removeDependent(nullptr, &a), kResultOk);
    EXPECT_EQ(h->countDependencies(), 1u);
    // Emptied lists stay, and queued changes are not cancelled.
    EXPECT_TRUE(h->hasDependents(&object));
    EXPECT_TRUE(h->hasDeferredChange(&other));
    // Dependent null drops the object's whole list and its queued changes.
    EXPECT_EQ(h->removeDependent(&other, nullptr), kResultOk);
    EXPECT_FALSE(h->hasDependents(&other));
    EXPECT_FALSE(h->hasDeferredChange(&other));
}

TEST_F(UpdateHandlerTest, DeferredChanges) {
    // Without dependents: updateDone at once, nothing queued.
    EXPECT_EQ(h->deferUpdates(&object, 1), kResultOk);
    EXPECT_EQ(object.done, std::vector<int32>{1});
    EXPECT_FALSE(h->hasDeferredChange(&object));

    h->addDependent(&object, &a);
    h->deferUpdates(&object, 1);
    h->deferUpdates(&object, 1);  // same object and message: queued once
    h->deferUpdates(&object, 4);
    EXPECT_TRUE(a.updates.empty());
    EXPECT_EQ(h->triggerDeferredUpdates(), kResultOk);
    ASSERT_EQ(a.updates.size(), 2u);
    EXPECT_EQ(a.updates[0].second, 1);
    EXPECT_EQ(a.updates[1].second, 4);
    EXPECT_FALSE(h->hasDeferredChange(&object));

    h->deferUpdates(&object, 1);
    EXPECT_EQ(h->cancelUpdates(&object), kResultOk);
    EXPECT_FALSE(h->hasDeferredChange(&object));
    EXPECT_EQ(h->cancelUpdates(nullptr), kResultFalse);

    // Removing the last dependent drops the queued changes.
    h->deferUpdates(&object, 1);
    h->removeDependent(&object, &a);
    EXPECT_FALSE(h->hasDeferredChange(&object));
}

TEST_F(UpdateHandlerTest, DeferredChangeOfAnObjectBeingNotifiedIsCarriedOver) {
    Watched other;
    Dependent c;
    h->addDependent(&object, &a);
    h->addDependent(&other, &c);
    for (bool flushAll : {true, false}) {
        a.updates.clear();
        c.updates.clear();
        // Queue: object (message 5), then other (message 6).
        h->deferUpdates(&object, 5);
        h->deferUpdates(&other, 6);
        // Inside object's notification, flush: object's own change waits, other's goes.
        bool first = true;
        a.onUpdate = [&] {
            if (!std::exchange(first, false)) return;
            if (flushAll) {
                h->triggerDeferredUpdates();
            } else {
                h->triggerDeferredUpdates(&object);
                h->triggerDeferredUpdates(&other);
            }
            EXPECT_TRUE(h->hasDeferredChange(&object));
            EXPECT_FALSE(h->hasDeferredChange(&other));
        };
        h->triggerUpdates(&object, 1);
        EXPECT_EQ(c.updates.size(), 1u);
        ASSERT_EQ(a.updates.size(), 1u);  // only the immediate one
        // The carried change is delivered by the next flush.
        h->triggerDeferredUpdates();
        ASSERT_EQ(a.updates.size(), 2u);
        EXPECT_EQ(a.updates[1].second, 5);
    }
}

TEST_F(UpdateHandlerTest, NotificationOfManyDependents) {
    sdktest::DebugCapture capture;
    // 1025 dependents move past the fixed array; all are told.
    std::vector<std::unique_ptr<Dependent>> many;
    for (int i = 0; i < 1025; ++i) {
        many.push_back(std::make_unique<Dependent>());
        h->addDependent(&object, many.back().get());
    }
    h->triggerUpdates(&object, 1);
    EXPECT_EQ(many.back()->updates.size(), 1u);
    EXPECT_TRUE(capture.printed.empty());

    // Past 10240: the first 10240 are told and the overflow is reported.
    while (many.size() < 10241) {
        many.push_back(std::make_unique<Dependent>());
        h->addDependent(&object, many.back().get());
    }
    h->triggerUpdates(&object, 1);
    EXPECT_EQ(many[10239]->updates.size(), 1u);
    EXPECT_TRUE(many[10240]->updates.empty());
    ASSERT_EQ(capture.printed.size(), 1u);
    EXPECT_EQ(capture.printed[0], "base/source/updatehandler(395) : Dependency overflow\n");
    h->removeDependent(&object, nullptr);
}

TEST_F(UpdateHandlerTest, PrintForObjectListsItsDependencies) {
    sdktest::DebugCapture capture;
    h->addDependent(&object, &a);
    h->printForObject(&object);
    ASSERT_EQ(capture.printed.size(), 2u);
    EXPECT_EQ(capture.printed[0].rfind("Dependencies for object ", 0), 0u);
    EXPECT_NE(capture.printed[0].find(" Watched\n"), std::string::npos);
    EXPECT_EQ(capture.printed[1].rfind("Dependent ", 0), 0u);
    EXPECT_NE(capture.printed[1].find("\n <- Watched "), std::string::npos);
    h->removeDependent(&object, &a);
}

TEST_F(UpdateHandlerTest, InterfacesAndHandlerPointer) {
    IUpdateManager* manager = nullptr;
    ASSERT_EQ(h->queryInterface(IUpdateManager::iid, reinterpret_cast<void**>(&manager)), kResultOk);
    manager->release();
    // A second handler does not replace FObject's.
    auto* second = new UpdateHandler;
    EXPECT_EQ(FObject::getUpdateHandler(), static_cast<IUpdateHandler*>(h.handler));
    second->release();
    EXPECT_EQ(FObject::getUpdateHandler(), static_cast<IUpdateHandler*>(h.handler));
}

}  // namespace
