/*
 * Drives the fake bulk-transfer library through its COM interfaces while a separate hub object
 * plays the hardware: it sets the device list, chooses how sends end and injects received bytes.
 * Recorders registered as observers keep what comes back. Notifications can arrive on another
 * thread, so the tests call the hub's Flush before they read a recorder, except where the
 * completion is expected inside Send itself. The fixture resets the hub before each test, and an
 * observer is unregistered before it goes out of scope.
 */
#include <atomic>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fake_test_support.h"

using namespace xh::client;
using namespace xh::fakes;
using xh::fakes::test::Create;
using xh::fakes::test::Ref;

namespace {

const CLSID kClsidUsbBulk = xhplat::ToGuid(xh::ids::kClsidUsbBulk);

// Records every notification with the thread it came on. Not counted.
class Recorder final : public IUsbBulkObserver, public IUsbBulkPortObserver {
public:
    // One notification as it arrived; bytes is filled for received data alone.
    struct Call {
        uint32_t code;
        uintptr_t data;
        void* context;
        std::vector<uint8_t> bytes;
        std::thread::id thread;
    };
    HRESULT XH_COMCALL QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return ++refs; }
    // Counts down but never deletes, because recorders are locals or fixture members. Tests
    // compare refs to see whether the library still holds a reference.
    ULONG XH_COMCALL Release() override { return --refs; }
    HRESULT XH_COMCALL Notify(uint32_t code) override {
        Add({code, 0, nullptr, {}, std::this_thread::get_id()});
        return S_OK;
    }
    HRESULT XH_COMCALL Notify(IUsbBulkPort*, uint32_t code, void* data, void* context) override {
        Call c{code, reinterpret_cast<uintptr_t>(data), context, {}, std::this_thread::get_id()};
        // Only for this code is data read as a pointer to a record; for others the value itself is
        // kept. The bytes are copied because the tests look at them after this call has ended, and
        // the pointer is zeroed so that no stale address stays in the record.
        if (code == kPortEventReceived) {
            const auto* d = static_cast<const UsbBulkPortData*>(data);
            c.bytes.assign(d->Bytes, d->Bytes + d->Length);
            c.data = 0;
        }
        Add(c);
        return S_OK;
    }
    std::vector<Call> Calls() {
        // Hands out a copy made under the lock, so a test can walk through it while further
        // notifications are being added.
        std::lock_guard lock(mutex);
        return calls;
    }
    std::atomic<int> refs{1};

private:
    void Add(Call c) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(c));
    }
    std::mutex mutex;
    std::vector<Call> calls;
};

// Keeps the codes sent to one open device. The vector has no lock, so read it only after the hub's
// Flush. The reference counts are constants, since the object lives on the test's stack.
class DevRecorder final : public IUsbBulkDevObserver {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL Notify(uint32_t code) override {
        codes.push_back(code);
        return S_OK;
    }
    std::vector<uint32_t> codes;
};

class FakeUsbBulk : public ::testing::Test {
protected:
    void SetUp() override {
        hub.p = Create<IFakeUsbBulkHub>(kCLSID_FakeUsbBulkHub, kIID_IFakeUsbBulkHub);
        ASSERT_TRUE(hub);
        hub->Reset();
        library.p = Create<IUsbBulk>(kClsidUsbBulk, kIID_IUsbBulk);
        ASSERT_TRUE(library);
    }
    // Opens device 0 and its port 0 with `recorder` watching `mask`.
    void OpenPort(Recorder& recorder, uint32_t mask = 7) {
        // The hub must list the device before the library can open it by index.
        const UsbBulkDeviceRecord record = MakeDeviceRecord(true);
        ASSERT_EQ(hub->SetDevices(&record, 1), S_OK);
        ASSERT_EQ(library->OpenDevice(0, device.out()), S_OK);
        ASSERT_EQ(device->OpenPort(0, port.out()), S_OK);
        ASSERT_EQ(port->SetObserver(mask, &recorder), S_OK);
    }
    void TearDown() override {
        // A mask of 0 unregisters. This has to happen here: portRecorder is declared last in the
        // fixture and so destroyed first, while port still exists.
        if (port) port->SetObserver(0, &portRecorder);
        hub->Flush();
    }
    Ref<IFakeUsbBulkHub> hub;
    Ref<IUsbBulk> library;
    Ref<IUsbBulkDev> device;
    Ref<IUsbBulkPort> port;
    Recorder portRecorder;
};

TEST_F(FakeUsbBulk, PendingSendCompletesLaterOnAnotherThread) {
    OpenPort(portRecorder);
    hub->SetSendBehaviour(kFakeSendPending);
    const uint8_t frame[] = {0xF0, 0x7D, 0x01, 0xF7};
    int context = 0;
    // E_PENDING promises a completion later; Flush below waits for it, and only then is the
    // recorder read.
    EXPECT_EQ(port->Send(kUsbBulkSendAsynchronous, sizeof frame, frame, &context), E_PENDING);
    hub->Flush();
    const auto calls = portRecorder.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, kPortEventSendDone);
    EXPECT_EQ(calls[0].data, 1u);
    // The context comes back as the same address, which lets a client match a completion to its
    // send.
    EXPECT_EQ(calls[0].context, &context);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    ASSERT_EQ(hub->SentCount(), 1u);
    uint8_t copy[8] = {};
    uint32_t length = 0, mode = 0;
    EXPECT_EQ(hub->GetSent(0, copy, sizeof copy, &length, &mode), S_OK);
    EXPECT_EQ(length, 4u);
    // The hub reports the mode the frame was sent with, here the asynchronous one, whose value is
    // 3.
    EXPECT_EQ(mode, 3u);
    EXPECT_EQ(std::memcmp(copy, frame, 4), 0);
}

TEST_F(FakeUsbBulk, SendsCompleteAtOnceOrAreRefused) {
    OpenPort(portRecorder);
    const uint8_t frame[] = {0xF0, 0xF7};
    EXPECT_EQ(port->Send(kUsbBulkSendAsynchronous, 2, frame, nullptr), S_OK);
    // The completion came before Send returned, on the sender's thread.
    auto calls = portRecorder.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, kPortEventSendDone);
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
    // Synchronous and direct sends have no completion.
    EXPECT_EQ(port->Send(kUsbBulkSendDirect, 2, frame, nullptr), S_OK);
    EXPECT_EQ(portRecorder.Calls().size(), 1u);

    // A refused send leaves no trace: no completion arrives, and the sent count stays at 2, the
    // asynchronous and the direct send from above.
    hub->SetSendBehaviour(kFakeSendRefuse);
    EXPECT_EQ(port->Send(kUsbBulkSendAsynchronous, 2, frame, nullptr), E_FAIL);
    hub->Flush();
    EXPECT_EQ(portRecorder.Calls().size(), 1u);
    EXPECT_EQ(hub->SentCount(), 2u);
}

TEST_F(FakeUsbBulk, SendArgumentsAreChecked) {
    OpenPort(portRecorder);
    // Static to keep a buffer of this size off the stack. The extra byte lets the case one above
    // the limit point at real memory.
    static uint8_t big[kUsbBulkMaxSend + 1];
    struct Case { uint32_t mode; uint32_t length; const void* data; HRESULT expected; };
    // Each refused case breaks one rule: no bytes, no data, a mode below or above the range, too
    // many bytes. Excess length gives E_FAIL instead of E_INVALIDARG, and exactly kUsbBulkMaxSend
    // bytes still pass.
    const Case cases[] = {
        {3, 0, big, E_INVALIDARG},
        {3, 1, nullptr, E_INVALIDARG},
        {0, 1, big, E_INVALIDARG},
        {4, 1, big, E_INVALIDARG},
        {3, kUsbBulkMaxSend + 1, big, E_FAIL},
        {2, kUsbBulkMaxSend, big, S_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(port->Send(c.mode, c.length, c.data, nullptr), c.expected) << c.mode << " " << c.length;
    // Port masks use the bits of 7, so 8 is refused; a mask other than 0 also needs an observer.
    EXPECT_EQ(port->SetObserver(8, &portRecorder), E_INVALIDARG);
    EXPECT_EQ(port->SetObserver(1, nullptr), E_INVALIDARG);

    // A port without an output side.
    hub->SetPortLayout(2, false);
    // With two ports the valid indexes are 0 and 1. The send on port 1 has valid arguments, so the
    // missing output side is the only reason left for E_NOTIMPL.
    Ref<IUsbBulkDev> inputOnly;
    ASSERT_EQ(library->OpenDevice(0, inputOnly.out()), S_OK);
    Ref<IUsbBulkPort> in;
    EXPECT_EQ(inputOnly->OpenPort(2, in.out()), E_INVALIDARG);
    ASSERT_EQ(inputOnly->OpenPort(1, in.out()), S_OK);
    EXPECT_EQ(in->Send(2, 1, big, nullptr), E_NOTIMPL);
}

TEST_F(FakeUsbBulk, DeviceListChangesReachObserversOnTheLibraryThread) {
    // The list starts with a count of 77 and a pointer to a local, to show that the failing call
    // still overwrites both fields.
    UsbBulkDeviceRecord stale{};
    UsbBulkDeviceList list{77, &stale};
    EXPECT_EQ(library->GetDeviceList(&list), E_FAIL);
    EXPECT_EQ(list.Count, 0u);  // no device: an empty list, nothing to free
    EXPECT_EQ(list.Records, nullptr);
    Recorder observer;
    EXPECT_EQ(library->SetObserver(2, &observer), E_INVALIDARG);
    ASSERT_EQ(library->SetObserver(1, &observer), S_OK);
    EXPECT_EQ(observer.refs, 2);

    const UsbBulkDeviceRecord records[2] = {MakeDeviceRecord(false, 44100, u"A"),
                                            MakeDeviceRecord(true, 96000, u"B")};
    hub->SetDevices(records, 2);
    hub->Flush();
    auto calls = observer.Calls();
    // Setting two devices at once gives a single notification, not one for each device.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 1u);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());

    ASSERT_EQ(library->GetDeviceList(&list), S_OK);
    ASSERT_EQ(list.Count, 2u);
    EXPECT_EQ(list.Records[1].IsPlyxDevice, 1u);
    EXPECT_EQ(list.Records[1].SampleRate, 96000u);
    EXPECT_EQ(list.Records[1].ProductId, xh::ids::kProductIdXhLn4);
    // The caller owns the record array and frees it with the task allocator.
    xhplat::TaskMemFree(list.Records);

    Ref<IUsbBulkDev> dev;
    EXPECT_EQ(library->OpenDevice(2, dev.out()), E_FAIL);
    ASSERT_EQ(library->OpenDevice(1, dev.out()), S_OK);
    DevRecorder devObserver;
    dev->SetObserver(1, &devObserver);
    // The change of device 1 reaches its observer and the change of device 0 does not, so exactly
    // one code is expected.
    hub->NotifyDeviceChanged(1);
    hub->NotifyDeviceChanged(0);
    hub->Flush();
    EXPECT_EQ(devObserver.codes, (std::vector<uint32_t>{1}));

    // Removal: listed no more, the open device fails its port calls but keeps its record.
    hub->SetDevices(records, 1);
    hub->Flush();
    EXPECT_EQ(observer.Calls().size(), 2u);
    uint32_t ports = 0;
    EXPECT_EQ(dev->GetPortCount(&ports), E_FAIL);
    UsbBulkDeviceRecord info{};
    EXPECT_EQ(dev->GetDeviceInfo(&info), S_OK);
    EXPECT_EQ(info.SampleRate, 96000u);
    EXPECT_EQ(dev->ResetDevice(1), E_INVALIDARG);
    // Both observers are locals, so they are unregistered before the test returns; the count
    // falling back to 1 shows that the library let go of its reference.
    dev->SetObserver(0, &devObserver);
    library->SetObserver(0, &observer);
    EXPECT_EQ(observer.refs, 1);
}

TEST_F(FakeUsbBulk, ReceivedBytesReachPortObserversWithBitOne) {
    Recorder sendOnly;
    OpenPort(portRecorder, 1);
    const uint8_t bytes[] = {0xF0, 0x01, 0x02, 0xF7};
    hub->InjectReceive(0, bytes, 4);
    hub->InjectReceive(1, bytes, 4);  // no such port open
    hub->Flush();
    auto calls = portRecorder.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, kPortEventReceived);
    EXPECT_EQ(calls[0].bytes, (std::vector<uint8_t>{0xF0, 0x01, 0x02, 0xF7}));
    // Mask 4 lacks the bit with value 1, so the same injected bytes must not reach this recorder.
    port->SetObserver(4, &sendOnly);
    hub->InjectReceive(0, bytes, 4);
    hub->Flush();
    EXPECT_TRUE(sendOnly.Calls().empty());
    // TearDown names only portRecorder, so this local has to be unregistered here.
    port->SetObserver(0, &sendOnly);
}

}  // namespace
