// Ports against a scripted driver: argument checks, the three send modes with the queue and
// the driver's room, receiving, removal and release.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "fake_driver.h"
#include "library.h"
#include "test_support.h"

namespace xh::bulk::test {
namespace {

const std::u16string kPath = u"\\\\?\\usb#vid_2f3a&pid_0104#a#{5b3e7a10}\\PlyxControl";

void* ctx(uintptr_t n) { return reinterpret_cast<void*>(n); }

struct Port : ::testing::Test {
    FakeDriver driver;
    // Observers outlive the ports that hold them.
    Observer watcher, one, two;
    Ref<CUsbBulk> library{new CUsbBulk};
    Ref<IUsbBulkDev> dev;
    Ref<IUsbBulkPort> port;
    Ref<IUsbBulkPort> other;

    void open(uint32_t bulkIn = 1, uint32_t bulkOut = 1, uint32_t index = 0) {
        driver.AddDevice(kPath, bulkIn, bulkOut);
        UsbBulkDeviceList list{};
        ASSERT_EQ(library->GetDeviceList(&list), S_OK);
        xhplat::TaskMemFree(list.Records);
        ASSERT_EQ(library->OpenDevice(0, dev.out()), S_OK);
        ASSERT_EQ(dev->OpenPort(index, port.out()), S_OK);
        ASSERT_EQ(port->SetObserver(kPortEventReceived | kPortEventSendDone, AsPort(watcher)), S_OK);
    }
    std::vector<Observer::PortEvent> doneEvents(Observer& o) {
        std::vector<Observer::PortEvent> out;
        for (auto& e : o.Events())
            if (e.code == 4) out.push_back(e);
        return out;
    }
};

TEST_F(Port, ArgumentChecks) {
    open(2, 1);
    const uint8_t byte = 0xF8;
    std::vector<uint8_t> big(65537, 0xF8);
    struct Case {
        const char* what;
        uint32_t mode;
        uint32_t length;
        const void* data;
        HRESULT expected;
    } cases[] = {
        {"65,537 bytes", 2, 65537, big.data(), E_FAIL},
        {"no bytes", 2, 0, &byte, E_INVALIDARG},
        {"null bytes", 2, 1, nullptr, E_INVALIDARG},
        {"mode 0", 0, 1, &byte, E_INVALIDARG},
        {"mode 4", 4, 1, &byte, E_INVALIDARG},
        {"65,536 bytes", 2, 65536, big.data(), S_OK},
    };
    for (const Case& c : cases) EXPECT_EQ(port->Send(c.mode, c.length, c.data, nullptr), c.expected) << c.what;
    EXPECT_EQ(driver.Written().size(), 1u);

    EXPECT_EQ(port->SetObserver(8, AsPort(one)), E_INVALIDARG);
    EXPECT_EQ(port->SetObserver(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(port->Reserved(0), S_OK);
    EXPECT_EQ(dev->OpenPort(2, other.out()), E_INVALIDARG);
    EXPECT_EQ(dev->OpenPort(0, nullptr), E_INVALIDARG);

    // Port 1 has an input side only: no send thread, no send event, and sends are not for it.
    ASSERT_EQ(dev->OpenPort(1, other.out()), S_OK);
    EXPECT_EQ(other->Send(2, 1, &byte, nullptr), E_NOTIMPL);
    const auto clients = driver.Clients();
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_NE(clients[1].receive, nullptr);
    EXPECT_EQ(clients[1].send, nullptr);
}

// A direct asynchronous send the driver takes is reported on the sender's thread before Send
// returns; an observer of mask 2 hears nothing, one of mask 1 no completions.
TEST_F(Port, ADirectAsyncSuccessIsReportedBeforeSendReturns) {
    open();
    ASSERT_EQ(port->SetObserver(2, AsPort(two)), S_OK);
    ASSERT_EQ(port->SetObserver(1, AsPort(one)), S_OK);
    const uint8_t frame[] = {0xF0, 0x7D, 0x01, 0xF7};
    ASSERT_EQ(port->Send(3, sizeof frame, frame, ctx(7)), S_OK);
    const auto done = doneEvents(watcher);  // no wait: it happened inside Send
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].data, 1u);
    EXPECT_EQ(done[0].context, ctx(7));
    EXPECT_EQ(done[0].thread, xhplat::CurrentThreadId());
    EXPECT_EQ(driver.Written(), std::vector<Bytes>{Bytes(frame, frame + 4)});

    driver.Receive(0, 0, {1, 2, 3});
    ASSERT_TRUE(WaitUntil([&] { return watcher.Received() == Bytes{1, 2, 3}; }));
    EXPECT_EQ(one.Received(), (Bytes{1, 2, 3}));
    EXPECT_TRUE(doneEvents(one).empty());
    EXPECT_TRUE(two.Events().empty());
}

// The driver's queue is full: a direct send fails for want of room, asynchronous ones wait in
// order and complete after the driver's next completed transfer.
TEST_F(Port, AFullDriverQueueHoldsAsyncBlocksInOrder) {
    open();
    driver.SetRoom(false);
    const uint8_t a[] = {0xF0, 1, 0xF7}, b[] = {0xF0, 2, 0xF7}, c[] = {0xF0, 3, 0xF7};
    EXPECT_EQ(port->Send(2, 3, a, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(port->Send(3, 3, a, ctx(1)), E_PENDING);
    EXPECT_EQ(port->Send(3, 3, b, ctx(2)), E_PENDING);
    EXPECT_EQ(port->Send(3, 3, c, ctx(3)), E_PENDING);
    EXPECT_TRUE(doneEvents(watcher).empty());

    driver.FreeRoom();
    ASSERT_TRUE(WaitUntil([&] { return doneEvents(watcher).size() == 3; }));
    const auto done = doneEvents(watcher);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(done[i].context, ctx(i + 1));
        EXPECT_EQ(done[i].data, 1u);
    }
    EXPECT_EQ(driver.Written(), (std::vector<Bytes>{Bytes(a, a + 3), Bytes(b, b + 3), Bytes(c, c + 3)}));
}

// An asynchronous block behind a queued one waits its turn even when the driver has room
// again: it is not tried ahead of the queue.
TEST_F(Port, AnAsyncBlockNeverOvertakesTheQueue) {
    open();
    driver.SetRoom(false);
    const uint8_t a[] = {0xF0, 1, 0xF7}, b[] = {0xF0, 2, 0xF7};
    ASSERT_EQ(port->Send(3, 3, a, ctx(1)), E_PENDING);
    driver.SetRoom(true);  // room, but no completed transfer to wake the send thread
    // Queued behind `a`, unless the send thread's own interval drained the queue first:
    // then `b` may go at once, but never ahead of `a`.
    const HRESULT hr = port->Send(3, 3, b, ctx(2));
    EXPECT_TRUE(hr == E_PENDING || hr == S_OK) << hr;
    ASSERT_TRUE(WaitUntil([&] { return doneEvents(watcher).size() == 2; }));
    const auto done = doneEvents(watcher);
    EXPECT_EQ(done[0].context, ctx(1));
    EXPECT_EQ(done[1].context, ctx(2));
    if (hr == E_PENDING) {
        EXPECT_NE(done[1].thread, xhplat::CurrentThreadId());  // the send thread's
    }
    EXPECT_EQ(driver.Written(), (std::vector<Bytes>{Bytes(a, a + 3), Bytes(b, b + 3)}));
}

TEST_F(Port, ASynchronousSendReturnsOnceTheDriverTookIt) {
    open();
    const uint8_t a[] = {0xF0, 1, 0xF7};
    EXPECT_EQ(port->Send(1, 3, a, nullptr), S_OK);
    EXPECT_EQ(driver.Written().size(), 1u);

    driver.SetRoom(false);
    auto sender = std::async(std::launch::async, [&] { return port->Send(1, 3, a, nullptr); });
    EXPECT_EQ(sender.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    driver.FreeRoom();
    EXPECT_EQ(sender.get(), S_OK);
    EXPECT_EQ(driver.Written().size(), 2u);
    EXPECT_TRUE(doneEvents(watcher).empty());  // synchronous sends are not reported
}

// A synchronous block that never reached the driver fails when its device goes away, and its
// queue entry goes with it: a later block is not held behind it.
TEST_F(Port, ASynchronousSendFailsWhenTheDeviceGoes) {
    open();
    driver.SetRoom(false);
    const uint8_t a[] = {0xF0, 1, 0xF7};
    auto sender = std::async(std::launch::async, [&] { return port->Send(1, 3, a, nullptr); });
    ASSERT_TRUE(WaitUntil([&] { return driver.CountCode(zkusb::IOCTL_ZKUSB_WRITE_PORT) >= 1; }));
    driver.SetPresent(0, false);
    EXPECT_EQ(sender.get(), E_FAIL);
    EXPECT_TRUE(driver.Written().empty());

    // Away: direct sends fail and report nothing.
    EXPECT_EQ(port->Send(2, 3, a, nullptr), E_FAIL);
    EXPECT_EQ(port->Send(3, 3, a, ctx(1)), E_FAIL);
    EXPECT_TRUE(doneEvents(watcher).empty());
}

TEST_F(Port, QueuedAsyncBlocksFailWhenTheDeviceGoes) {
    open();
    driver.SetRoom(false);
    const uint8_t a[] = {0xF0, 1, 0xF7};
    ASSERT_EQ(port->Send(3, 3, a, ctx(1)), E_PENDING);
    driver.SetPresent(0, false);
    ASSERT_TRUE(WaitUntil([&] {
        uint32_t n = 0;
        return dev->GetPortCount(&n) == E_FAIL;
    }));
    driver.FreeRoom();  // the send thread drains into a closed handle
    ASSERT_TRUE(WaitUntil([&] { return doneEvents(watcher).size() == 1; }));
    EXPECT_EQ(doneEvents(watcher)[0].data, 0u);
    EXPECT_EQ(doneEvents(watcher)[0].context, ctx(1));
}

// Releasing the port reports every queued asynchronous block as failed, lets its observers
// go and closes its client with the driver.
TEST_F(Port, ReleaseFailsQueuedAsyncBlocks) {
    open();
    driver.SetRoom(false);
    const uint8_t a[] = {0xF0, 1, 0xF7};
    for (uintptr_t i = 1; i <= 3; ++i) ASSERT_EQ(port->Send(3, 3, a, ctx(i)), E_PENDING);
    port.reset();
    const auto done = doneEvents(watcher);
    ASSERT_EQ(done.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(done[i].context, ctx(i + 1));
        EXPECT_EQ(done[i].data, 0u);
    }
    EXPECT_EQ(watcher.refs, 1);
    EXPECT_EQ(driver.CountCode(zkusb::IOCTL_ZKUSB_CLOSE_PORT), 1u);
    EXPECT_FALSE(driver.Clients()[0].open);
    EXPECT_TRUE(driver.Written().empty());
}

// What waits in the driver when it signals is read at once, in one request while it fits the
// buffer: 300 packets become one request and one notification, 70,000 bytes two of each. A
// request that did not fill the buffer emptied the ring, so none follows it to look.
TEST_F(Port, EverythingWaitingAtASignalIsReadInOneRequest) {
    open();
    Bytes expected;
    const size_t reads = driver.CountCode(zkusb::IOCTL_ZKUSB_READ_PORT);
    for (int i = 0; i < 300; ++i) {
        const Bytes packet = {uint8_t(i & 0x7F), uint8_t(i >> 7), 0x55};
        driver.Receive(0, 0, packet, i == 299);
        expected.insert(expected.end(), packet.begin(), packet.end());
    }
    ASSERT_TRUE(WaitUntil([&] { return watcher.Received().size() == expected.size(); }));
    EXPECT_EQ(watcher.Received(), expected);
    EXPECT_EQ(watcher.Events().size(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return driver.CountCode(zkusb::IOCTL_ZKUSB_READ_PORT) == reads + 1; }));

    Bytes big(70000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    driver.Receive(0, 0, Bytes(big.begin(), big.begin() + 40000), false);
    driver.Receive(0, 0, Bytes(big.begin() + 40000, big.end()));
    ASSERT_TRUE(WaitUntil([&] { return watcher.Events().size() == 3; }));
    const auto events = watcher.Events();
    EXPECT_EQ(events[1].bytes.size(), 65536u);
    EXPECT_EQ(events[2].bytes.size(), 70000u - 65536u);
    Bytes joined = events[1].bytes;
    joined.insert(joined.end(), events[2].bytes.begin(), events[2].bytes.end());
    EXPECT_EQ(joined, big);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // no request after the short one
    EXPECT_EQ(driver.CountCode(zkusb::IOCTL_ZKUSB_READ_PORT), reads + 3);
}

// An observer that holds the last reference to the port drops it from its notification: from
// received bytes on the receive thread, from a queued block's completion on the send thread
// and from a direct completion inside Send. The port closes without waiting for its own thread.
TEST_F(Port, TheLastReleaseFromAnObserverClosesThePort) {
    struct Owning final : Observer {
        std::atomic<IUsbBulkPort*> held{nullptr};
        using Observer::Notify;
        HRESULT XH_COMCALL Notify(IUsbBulkPort* p, uint32_t code, void* data, void* context) override {
            Observer::Notify(p, code, data, context);
            if (IUsbBulkPort* q = held.exchange(nullptr)) q->Release();
            return S_OK;
        }
    };
    enum class From { Received, Queued, Direct };
    const uint8_t frame[] = {0xF0, 1, 0xF7};
    for (const From from : {From::Received, From::Queued, From::Direct}) {
        SCOPED_TRACE(int(from));
        if (!dev) {
            open();
        } else {
            ASSERT_EQ(dev->OpenPort(0, port.out()), S_OK);
        }
        Owning owner;
        ASSERT_EQ(port->SetObserver(kPortEventReceived | kPortEventSendDone, AsPort(owner)), S_OK);
        const size_t closed = driver.CountCode(zkusb::IOCTL_ZKUSB_CLOSE_PORT);
        IUsbBulkPort* p = std::exchange(port.p, nullptr);
        if (from == From::Received) {
            owner.held = p;
            driver.Receive(0, 0, {1, 2, 3});
        } else if (from == From::Queued) {
            driver.SetRoom(false);
            ASSERT_EQ(p->Send(3, 3, frame, ctx(1)), E_PENDING);
            owner.held = p;
            driver.FreeRoom();
        } else {
            owner.held = p;
            EXPECT_EQ(p->Send(3, 3, frame, ctx(2)), S_OK);
        }
        // Bounded: a port that waits for its own thread never gets there.
        ASSERT_TRUE(WaitUntil([&] { return driver.CountCode(zkusb::IOCTL_ZKUSB_CLOSE_PORT) == closed + 1; }, 5000));
        EXPECT_TRUE(WaitUntil([&] { return owner.refs == 1; }));
        EXPECT_EQ(owner.Events().size(), 1u);
    }
}

// The last reference dropped from a queued block's completion on the send thread, while a
// second block waits for room: the port goes on that thread, and the second block is
// reported failed as at any release.
TEST_F(Port, ALastReleaseOnTheSendThreadFailsTheBlocksStillQueued) {
    struct Owning final : Observer {
        std::atomic<IUsbBulkPort*> held{nullptr};
        FakeDriver* driver = nullptr;
        using Observer::Notify;
        HRESULT XH_COMCALL Notify(IUsbBulkPort* p, uint32_t code, void* data, void* context) override {
            Observer::Notify(p, code, data, context);
            if (IUsbBulkPort* q = held.exchange(nullptr)) {
                driver->SetRoom(false);  // the second block stays queued
                q->Release();
            }
            return S_OK;
        }
    };
    open();
    Owning owner;
    owner.driver = &driver;
    ASSERT_EQ(port->SetObserver(kPortEventSendDone, AsPort(owner)), S_OK);
    driver.SetRoom(false);
    const uint8_t frame[] = {0xF0, 1, 0xF7};
    ASSERT_EQ(port->Send(3, 3, frame, ctx(1)), E_PENDING);
    ASSERT_EQ(port->Send(3, 3, frame, ctx(2)), E_PENDING);
    owner.held = std::exchange(port.p, nullptr);
    driver.FreeRoom();
    ASSERT_TRUE(WaitUntil([&] { return driver.CountCode(zkusb::IOCTL_ZKUSB_CLOSE_PORT) == 1; }, 5000));
    const auto done = doneEvents(owner);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].context, ctx(1));
    EXPECT_EQ(done[0].data, 1u);
    EXPECT_EQ(done[1].context, ctx(2));
    EXPECT_EQ(done[1].data, 0u);
    EXPECT_TRUE(WaitUntil([&] { return owner.refs == 1; }));
}

}  // namespace
}  // namespace xh::bulk::test
