// The direct-monitoring object against the fake bulk library: information, enable flag,
// channel test, routing messages and their stamps, and the device list's send queue.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devicelib.h"
#include "qewt.h"
#include "qewt_test_support.h"
#include "xh/ids.h"

using namespace Kestrafin;
using namespace Kestrafin::Qewt;
using qewt_test::Record;
using qewt_test::Sent;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint8_t kId = xh::ids::kSysexManufacturerId;
constexpr uint16_t kXhln4 = xh::ids::kProductIdXhLn4;
constexpr uint16_t kRow1 = xh::ids::qewt::kModelProductIds[0];

uint32_t gNow = 0;
uint32_t testClock() { return gNow; }

float fromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A port observer that holds the library's notification thread on received data until it
// is opened.
class Gate : public CountedObserver<xh::client::IUsbBulkPortObserver> {
public:
    Gate() : CountedObserver(xh::client::kIID_IUsbBulkPortObserver) {}
    HRESULT XH_COMCALL Notify(xh::client::IUsbBulkPort*, uint32_t code, void*, void*) override {
        if (code != 1) return 0;
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        return 0;
    }
    void waitEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false, open_ = false;
};

class Monitoring : public ::testing::Test {
protected:
    void SetUp() override {
        hub_ = qewt_test::BulkHub();
        ASSERT_NE(hub_, nullptr);
        hub_->Reset();
        setMillisecondClock(&testClock);
    }
    void TearDown() override {
        closeObject();
        destroyDeviceLib();
        setMillisecondClock(nullptr);
        hub_->Reset();
        hub_->Release();
    }

    void setDevices(const std::vector<xh::client::UsbBulkDeviceRecord>& records) {
        ASSERT_EQ(hub_->SetDevices(records.data(), uint32_t(records.size())), S_OK);
        hub_->Flush();
    }
    // A direct-monitoring object as the host gets it from the factory.
    xh::host::IPLYX3DirectMonitoring* open() {
        FUnknown* made = createTeskarQewt(nullptr);
        EXPECT_NE(made, nullptr);
        EXPECT_EQ(made->queryInterface(xh::host::IPLYX3DirectMonitoring::iid, reinterpret_cast<void**>(&dm_)),
                  kResultOk);
        made->release();
        return dm_;
    }
    void closeObject() {
        if (dm_) dm_->release();
        dm_ = nullptr;
    }
    ZUsbDevInfo* current() { return deviceLib() ? deviceLib()->findDevice() : nullptr; }

    Bytes route(std::vector<Plyx3RoutingEntry> entries) {
        const uint32_t before = hub_->SentCount();
        Plyx3Routing routing{};
        routing.count = int32(entries.size());
        routing.entries = entries.data();
        EXPECT_EQ(dm_->sendRouting(&routing), kResultOk);
        auto sent = Sent(hub_);
        return sent.size() > before ? sent.back() : Bytes{};
    }

    xh::fakes::IFakeUsbBulkHub* hub_ = nullptr;
    xh::host::IPLYX3DirectMonitoring* dm_ = nullptr;
};

}  // namespace

TEST_F(Monitoring, AnswersItsInformationAndSharesTheEnableFlag) {
    open();
    Plyx3DirectMonitoringInfo info{1, 1, 1};
    EXPECT_EQ(dm_->getInfo(&info), kResultOk);
    EXPECT_EQ(info.code, 0x444D6763u);
    EXPECT_EQ(std::memcmp(&info.code, "cgMD", 4), 0);
    EXPECT_EQ(info.reserved, 0u);
    EXPECT_EQ(info.flags, 0x40000000u);
    EXPECT_NE(dm_->getInfo(nullptr), kResultOk);

    FUnknown* second = createTeskarQewt(nullptr);
    xh::host::IPLYX3DirectMonitoring* other = nullptr;
    ASSERT_EQ(second->queryInterface(xh::host::IPLYX3DirectMonitoring::iid, reinterpret_cast<void**>(&other)),
              kResultOk);
    dm_->setEnabled(5);
    EXPECT_EQ(other->isEnabled(), 1);
    other->setEnabled(0);
    EXPECT_EQ(dm_->isEnabled(), 0);
    // Slots without an operation of their own.
    EXPECT_EQ(dm_->reserved6(), 0);
    EXPECT_EQ(dm_->reserved10(), 1);
    EXPECT_EQ(dm_->reserved12(), 0);
    IPluginBase* base = nullptr;
    EXPECT_EQ(second->queryInterface(IPluginBase::iid, reinterpret_cast<void**>(&base)), kNoInterface);
    other->release();
    second->release();
}

TEST_F(Monitoring, OneEntryMakesTheGoldenFrame) {
    setDevices({Record(kXhln4, true)});
    open();
    // 1 -> 00 00 01; 2 -> 00 00 02; 1.0f = 0x3F800000: >>28 = 3, >>21 & 7F = 0x1FC & 7F = 7C, rest 0.
    EXPECT_EQ(route({{1, 2, 1.0f}}), (Bytes{0xF0, kId, 0x10, 0x3E, 0x14, 0x03, 0x09, 0x04, 0x00, 0x00, 0x01,
                                           0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x03, 0x7C, 0x00, 0x00, 0x00, 0xF7}));
    uint32_t length = 0, mode = 0;
    hub_->GetSent(0, nullptr, 0, &length, &mode);
    EXPECT_EQ(mode, uint32_t(xh::client::kUsbBulkSendAsynchronous));
}

TEST_F(Monitoring, RoutingReachesTheSimulatedDeviceAsTheGoldenFrame) {
    hub_->SetSimulatedDevice(true);
    setDevices({Record(kXhln4, true)});
    open();
    // The golden frame above, worked out the same way; the stamp stays outside the frame.
    const Bytes golden{0xF0, kId, 0x10, 0x3E, 0x14, 0x03, 0x09, 0x04, 0x00, 0x00, 0x01, 0x00,
                       0x00, 0x01, 0x00, 0x00, 0x02, 0x03, 0x7C, 0x00, 0x00, 0x00, 0xF7};
    EXPECT_EQ(route({{1, 2, 1.0f}}), golden);
    EXPECT_EQ(xh::fakes::ReadSimulatedReceived(hub_), golden);
    EXPECT_EQ(hub_->SimulatedLogCount(), 1u);  // taken as one whole frame
}

TEST_F(Monitoring, EncodesCountsFieldsAndValueBits) {
    uint32_t length = 0;
    const Plyx3RoutingEntry entries[] = {
        // 0x12345 keeps 0x2345 = 9029: >>14 = 0, (9029 >> 7) = 70 = 0x46, 9029 & 7F = 0x45.
        // 0x12345678: >>28 = 1, >>21 = 0x91 & 7F = 0x11, >>14 = 0x48D1 & 7F = 0x51,
        //             >>7 = 0x2468AC & 7F = 0x2C, & 7F = 0x78.
        {0x12345, 0x8000, fromBits(0x12345678)},
        // -1 keeps 0xFFFF: 03 7F 7F. -1.5f = 0xBFC00000: >>28 = 0x0B, >>21 = 0x5FE & 7F = 0x7E.
        {-1, 0x3FFF, fromBits(0xBFC00000)},
        {0, 0, 0.0f},
        {0, 0, 0.0f},
        {0, 0, 0.0f},
    };
    uint8_t* m = TeskarQEWT::buildSysex(entries, 5, &length);
    ASSERT_NE(m, nullptr);
    const Bytes msg(m, m + length);
    EXPECT_EQ(m[length], 0);  // the trailing 0 after F7 is not part of the message
    delete[] m;
    ASSERT_EQ(msg.size(), 67u);  // 12 + 11 x 5
    EXPECT_EQ(Bytes(msg.begin() + 8, msg.begin() + 11), (Bytes{0x00, 0x00, 0x05}));
    EXPECT_EQ(Bytes(msg.begin() + 11, msg.begin() + 22),
              (Bytes{0x00, 0x46, 0x45, 0x02, 0x00, 0x00, 0x01, 0x11, 0x51, 0x2C, 0x78}));
    EXPECT_EQ(Bytes(msg.begin() + 22, msg.begin() + 33),
              (Bytes{0x03, 0x7F, 0x7F, 0x00, 0x7F, 0x7F, 0x0B, 0x7E, 0x00, 0x00, 0x00}));
    EXPECT_EQ(msg.back(), 0xF7);
    for (size_t i = 1; i + 1 < msg.size(); ++i) EXPECT_LT(msg[i], 0x80) << i;

    // 200 entries: the count 200 = 0xC8 -> 00 01 48.
    std::vector<Plyx3RoutingEntry> many(200);
    m = TeskarQEWT::buildSysex(many.data(), 200, &length);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(length, 12u + 11u * 200u);
    EXPECT_EQ(Bytes(m + 8, m + 11), (Bytes{0x00, 0x01, 0x48}));
    delete[] m;
}

TEST_F(Monitoring, SendsOnlyCountsThatOneMessageCarries) {
    setDevices({Record(kXhln4, true)});
    open();
    EXPECT_TRUE(route({}).empty());
    // 12 + 11 x 5956 = 65,528 bytes fit one send; 5957 entries would need 65,539.
    std::vector<Plyx3RoutingEntry> largest(kMaxRoutingEntries, Plyx3RoutingEntry{3, 4, 0.5f});
    EXPECT_EQ(route(largest).size(), 65528u);
    largest.push_back({});
    EXPECT_TRUE(route(largest).empty());
    uint32_t length = 7;
    EXPECT_EQ(TeskarQEWT::buildSysex(largest.data(), kMaxRoutingEntries + 1, &length), nullptr);
    EXPECT_EQ(length, 7u);
    EXPECT_TRUE(route(std::vector<Plyx3RoutingEntry>(100000)).empty());

    Plyx3Routing noEntries{0, 0, 3, 0, nullptr};
    EXPECT_EQ(dm_->sendRouting(&noEntries), kResultOk);
    Plyx3Routing negative{0, 0, -1, 0, nullptr};
    EXPECT_EQ(dm_->sendRouting(&negative), kResultOk);
    EXPECT_EQ(dm_->sendRouting(nullptr), kResultOk);
    EXPECT_EQ(Sent(hub_).size(), 1u);
}

TEST_F(Monitoring, StampsLie23MillisecondsAhead) {
    open();  // no device: nothing is sent, the stamp is still written
    struct Case {
        uint32_t ms;
        uint32_t high, low;
    };
    const Case cases[] = {
        // 1000 ms: 10^9 + 23 x 10^6 = 1,023,000,000 < 2^32.
        {1000, 0, 1023000000u},
        // 4294 ms: 4,294,000,000 (below 2^32 = 4,294,967,296) + 23,000,000 = 4,317,000,000
        // = 2^32 + 22,032,704: the lead carries into the high word.
        {4294, 1, 22032704u},
        // 100,000 ms: 100,023,000,000 = 23 x 2^32 (98,784,247,808) + 1,238,752,192.
        {100000, 23, 1238752192u},
        // 0xFFFFFFFF ms: 4,294,967,295 x 10^6 + 23 x 10^6 = 4,294,967,318,000,000
        // = 1,000,000 x 2^32 (4,294,967,296,000,000) + 22,000,000.
        {0xFFFFFFFFu, 1000000u, 22000000u},
    };
    for (const Case& c : cases) {
        gNow = c.ms;
        Plyx3Routing routing{7, 7, 0, 0, nullptr};
        EXPECT_EQ(dm_->sendRouting(&routing), kResultOk);
        EXPECT_EQ(routing.stampHigh, c.high) << c.ms;
        EXPECT_EQ(routing.stampLow, c.low) << c.ms;
    }
    EXPECT_TRUE(Sent(hub_).empty());
}

TEST_F(Monitoring, ChannelTestFollowsTheModelTables) {
    struct Case {
        uint16_t product;
        uint8_t direction;
        int32 channel;
        tresult expected;
    };
    const Case cases[] = {
        {kRow1, 0, 7, 0}, {kRow1, 0, 5, 1}, {kRow1, 1, 7, 1}, {kRow1, 0, 9, 0}, {kRow1, 0, 10, 1},
        {kXhln4, 0, 2, 0}, {kXhln4, 0, 3, 0}, {kXhln4, 0, 4, 1}, {kXhln4, 1, 2, 1},
        {xh::ids::qewt::kModelProductIds[1], 0, 25, 0}, {xh::ids::qewt::kModelProductIds[1], 0, 26, 1},
        {0x7777, 0, 2, 0}, {0x7777, 1, 2, 0},  // a model outside the tables
    };
    for (const Case& c : cases) {
        setDevices({Record(c.product, true)});
        open();
        EXPECT_EQ(dm_->setParameters(c.direction, c.channel, 0), c.expected)
            << std::hex << c.product << " " << int(c.direction) << " " << std::dec << c.channel;
        closeObject();  // destroys the library: the next object lists the next model
    }
    // Without a low-latency device, or without library, the test fails.
    setDevices({Record(kXhln4, false)});
    open();
    EXPECT_EQ(dm_->setParameters(0, 2, 0), 1);
    destroyDeviceLib();
    EXPECT_EQ(dm_->setParameters(0, 2, 0), 1);
    EXPECT_EQ(dm_->sendRouting(nullptr), kResultOk);
}

TEST_F(Monitoring, QueuesWhileBusyAndTheIdleStepWaitsForTheCompletion) {
    setDevices({Record(kXhln4, true)});
    open();
    ZUsbDevInfo* device = current();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->portObserver, nullptr);

    // A completion before Send returns leaves the port free (busy is set before the send).
    EXPECT_FALSE(route({{1, 1, 0.0f}}).empty());
    EXPECT_FALSE(device->portBusy());

    // Busy with an empty queue: the message waits in the queue, and so does the next one,
    // behind it; idle steps wait for the port.
    FUnknown* service = createHvlQewtInstance(nullptr);
    auto* idle = static_cast<HVL_QEWT*>(static_cast<IPluginBase*>(service));
    device->portObserver->busy = 1;
    const size_t sentBefore = Sent(hub_).size();
    const uint8_t first[] = {0xF0, 0x01, 0xF7};
    EXPECT_TRUE(device->sendSysex(first, sizeof first));
    EXPECT_EQ(device->queued(), 1);
    const uint8_t second[] = {0xF0, 0x02, 0xF7, 0x55};
    EXPECT_TRUE(device->sendSysex(second, sizeof second));
    EXPECT_EQ(device->queued(), 2);
    idle->onIdle();
    EXPECT_EQ(Sent(hub_).size(), sentBefore);

    // The completion frees the copy it carries and frees the port; each idle step sends one.
    device->portObserver->Notify(device->port, xh::client::kPortEventSendDone, reinterpret_cast<void*>(1),
                                 new uint8_t[1]);
    EXPECT_FALSE(device->portBusy());
    idle->onIdle();
    auto sent = Sent(hub_);
    ASSERT_EQ(sent.size(), sentBefore + 1);
    EXPECT_EQ(sent.back(), Bytes(first, first + 3));
    idle->onIdle();
    sent = Sent(hub_);
    ASSERT_EQ(sent.size(), sentBefore + 2);
    EXPECT_EQ(sent.back(), (Bytes{0xF0, 0x02, 0xF7}));
    EXPECT_EQ(device->queued(), 0);

    // A routing request while messages wait and the port has become free lets the oldest
    // go first, in order, and queues its own behind the rest.
    device->portObserver->busy = 1;
    const uint8_t third[] = {0xF0, 0x03, 0xF7};
    const uint8_t fourth[] = {0xF0, 0x04, 0xF7};
    EXPECT_TRUE(device->sendSysex(third, sizeof third));
    EXPECT_TRUE(device->sendSysex(fourth, sizeof fourth));
    device->portObserver->busy = 0;
    EXPECT_FALSE(route({{5, 5, 0.0f}}).empty());
    sent = Sent(hub_);
    ASSERT_EQ(sent.size(), sentBefore + 3);
    EXPECT_EQ(sent.back(), Bytes(third, third + 3));
    EXPECT_EQ(device->queued(), 2);
    service->release();
}

TEST_F(Monitoring, PendingAndRefusedSends) {
    setDevices({Record(kXhln4, true)});
    open();
    ZUsbDevInfo* device = current();
    ASSERT_NE(device, nullptr);

    hub_->SetSendBehaviour(xh::fakes::kFakeSendPending);
    EXPECT_FALSE(route({{1, 1, 0.0f}}).empty());  // Sent() flushes: the completion came
    EXPECT_FALSE(device->portBusy());

    hub_->SetSendBehaviour(xh::fakes::kFakeSendRefuse);
    const uint8_t message[] = {0xF0, 0x7F, 0xF7};
    EXPECT_FALSE(device->sendSysex(message, sizeof message));
    EXPECT_FALSE(device->portBusy());  // a refusal never leaves the port busy

    hub_->SetSendBehaviour(xh::fakes::kFakeSendAtOnce);
    const uint8_t unterminated[] = {0xF0, 0x01, 0x02};
    EXPECT_FALSE(device->sendSysex(unterminated, sizeof unterminated));
    EXPECT_FALSE(device->sendSysex(nullptr, 10));
    std::vector<uint8_t> tooLong(kMaxMessage + 1, 0x01);
    tooLong.back() = 0xF7;  // beyond the first 65,536 bytes
    EXPECT_FALSE(device->sendSysex(tooLong.data(), uint32_t(tooLong.size())));
    EXPECT_EQ(Sent(hub_).size(), 1u);

    // A queued buffer without an end is dropped by the idle step.
    device->queue.add(new uint8_t[kMaxMessage]());
    device->sendNextQueued();
    EXPECT_EQ(device->queued(), 0);
    EXPECT_EQ(Sent(hub_).size(), 1u);
}

TEST_F(Monitoring, DeviceListKeepsOneEntryPerModel) {
    // Two devices of one model: one entry; the low-latency one is found first by order.
    setDevices({Record(kRow1, false), Record(kRow1, true), Record(kXhln4, true)});
    open();
    ZUsbPlyxDeviceLib* lib = deviceLib();
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(lib->entryCount(), 2);
    EXPECT_EQ(lib->entry(0)->productId(), kRow1);
    EXPECT_EQ(lib->findDevice(), lib->entry(1));

    // A new model appears: a second object refreshes the same library and adds it; a model
    // that left keeps its entry and last record.
    setDevices({Record(kXhln4, false), Record(kRow1, true), Record(0x0150, true)});
    FUnknown* second = createTeskarQewt(nullptr);
    ASSERT_EQ(deviceLib(), lib);
    ASSERT_EQ(lib->entryCount(), 3);
    EXPECT_EQ(lib->entry(2)->productId(), 0x0150);
    EXPECT_NE(lib->entry(2)->port, nullptr);
    EXPECT_TRUE(lib->entry(0)->isPlyxDevice());  // row 1 took the record with the flag
    EXPECT_FALSE(lib->entry(1)->isPlyxDevice());
    EXPECT_EQ(lib->findDevice(), lib->entry(0));

    setDevices({});
    lib->refresh();
    EXPECT_EQ(lib->entryCount(), 3);
    EXPECT_EQ(lib->entry(2)->productId(), 0x0150);

    // The library lives while any object does: dropping one leaves the others' ports open
    // and sending; the last one closes them and destroys the library.
    EXPECT_EQ(deviceLibShares(), 2);
    second->release();
    ASSERT_EQ(deviceLib(), lib);
    EXPECT_EQ(deviceLibShares(), 1);
    EXPECT_NE(lib->entry(0)->port, nullptr);
    EXPECT_EQ(dm_->setParameters(0, 7, 0), 0);  // row 1's device still answers
    closeObject();
    EXPECT_EQ(deviceLib(), nullptr);
}

TEST_F(Monitoring, OneObjectGoneLeavesTheOthersSending) {
    setDevices({Record(kXhln4, true)});
    open();
    FUnknown* other = createTeskarQewt(nullptr);
    other->release();
    ASSERT_NE(current(), nullptr);
    EXPECT_NE(current()->port, nullptr);
    EXPECT_EQ(route({{1, 2, 1.0f}}).size(), 23u);
    // A library destroyed underneath (terminate) is not destroyed twice by its last object,
    // nor does that object's share count in the next library.
    destroyDeviceLib();
    FUnknown* next = createTeskarQewt(nullptr);
    ASSERT_NE(deviceLib(), nullptr);
    EXPECT_EQ(deviceLibShares(), 1);
    closeObject();
    EXPECT_NE(deviceLib(), nullptr);
    next->release();
    EXPECT_EQ(deviceLib(), nullptr);
}

TEST_F(Monitoring, LibraryWithoutTheBulkClassSendsNothing) {
    setDevices({Record(kXhln4, true)});
    ASSERT_EQ(xhplat::UnregisterInprocServer(xhplat::ToGuid(xh::ids::kClsidUsbBulk)), S_OK);
    open();
    ASSERT_EQ(xh::fakes::RegisterFakeServers(), S_OK);
    ASSERT_NE(deviceLib(), nullptr);
    EXPECT_FALSE(deviceLib()->hasBulk());
    EXPECT_EQ(deviceLib()->entryCount(), 0);
    EXPECT_TRUE(route({{1, 2, 1.0f}}).empty());
    EXPECT_EQ(dm_->setParameters(0, 2, 0), 1);
}

TEST_F(Monitoring, BusyFlagFollowsPendingSendsAndTheirCompletionsOnly) {
    setDevices({Record(kXhln4, true)});
    open();
    ZUsbDevInfo* device = current();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->portObserver, nullptr);

    // A pending send leaves the port busy until its completion arrives. The gate holds the
    // library's notification thread, so the completion waits behind it.
    auto* gate = new Gate;
    ASSERT_EQ(device->port->SetObserver(7, gate), S_OK);
    const uint8_t received[] = {0x01};
    ASSERT_EQ(hub_->InjectReceive(0, received, 1), S_OK);
    gate->waitEntered();
    hub_->SetSendBehaviour(xh::fakes::kFakeSendPending);
    const uint8_t message[] = {0xF0, 0x11, 0xF7};
    EXPECT_TRUE(device->sendSysex(message, sizeof message));
    EXPECT_TRUE(device->portBusy());

    // While busy, the queued step sends nothing, called directly or from the idle call.
    ASSERT_TRUE(device->queue.add(new uint8_t[3]{0xF0, 0x12, 0xF7}));
    device->sendNextQueued();
    EXPECT_EQ(device->queued(), 1);

    // Only a send completion (code 4) clears the flag and frees its context; received data
    // (code 1) is ignored.
    auto* context = new uint8_t[1];
    device->portObserver->Notify(device->port, 1, nullptr, context);
    EXPECT_TRUE(device->portBusy());
    device->portObserver->Notify(device->port, xh::client::kPortEventSendDone, nullptr, context);
    EXPECT_FALSE(device->portBusy());

    gate->open();
    hub_->Flush();  // the pending completion
    EXPECT_FALSE(device->portBusy());
    device->port->SetObserver(0, gate);
    gate->Release();
    hub_->SetSendBehaviour(xh::fakes::kFakeSendAtOnce);
    device->sendNextQueued();
    EXPECT_EQ(device->queued(), 0);
    const auto sent = Sent(hub_);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (Bytes{0xF0, 0x12, 0xF7}));
}

TEST_F(Monitoring, LibraryLifeIsSafeWhileOthersSendAndIdle) {
    // One thread routes and tests channels, one runs idle steps, one makes and drops
    // direct-monitoring objects (each make refreshes the shared library).
    setDevices({Record(kXhln4, true)});
    hub_->SetSendBehaviour(xh::fakes::kFakeSendPending);
    open();
    FUnknown* service = createHvlQewtInstance(nullptr);
    auto* idle = static_cast<HVL_QEWT*>(static_cast<IPluginBase*>(service));
    std::atomic<bool> done{false};
    std::thread router([&] {
        Plyx3RoutingEntry entry{1, 2, 1.0f};
        while (!done) {
            Plyx3Routing routing{0, 0, 1, 0, &entry};
            dm_->sendRouting(&routing);
            dm_->setParameters(0, 2, 0);
        }
    });
    std::thread idler([&] {
        while (!done) idle->onIdle();
    });
    for (int i = 0; i < 60; ++i) createTeskarQewt(nullptr)->release();
    done = true;
    router.join();
    idler.join();
    hub_->Flush();
    service->release();
}
