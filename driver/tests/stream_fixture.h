// A low-latency client of the driver as the test sees it: its playback and capture blocks in
// the test's own memory, its period event, and the control handle that claims the device.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/stream/engine.h"
#include "driver/stream/stream_engine.h"
#include "driver/wave/wave.h"
#include "driver_fixture.h"
#include "xhkernel/ob.h"

namespace xh::driver::test {

struct ClientBlocks {
    ClientBlocks(uint32_t period, uint32_t inChannels, uint32_t outChannels, uint32_t width = 4)
        : period(period), width(width),
          playback(sizeof(zkusb::ZKUSB_BUFFER_BLOCK) + size_t(period) * width * outChannels * 2),
          capture(sizeof(zkusb::ZKUSB_STATUS_BLOCK) + size_t(period) * width * inChannels * 2) {
        zkusb::ZKUSB_BUFFER_BLOCK& h = header();
        h.HeaderSize = 72;
        h.InterfaceVersion = zkusb::kInterfaceVersion;
        h.BufferFrames = period;
        h.InputChannels = inChannels;
        h.OutputChannels = outChannels;
        h.InputChannelMask = inChannels >= 64 ? ~0ull : (1ull << inChannels) - 1;
        h.OutputChannelMask = outChannels >= 64 ? ~0ull : (1ull << outChannels) - 1;
        h.SwitchEnable = 1;
        status().HeaderSize = 88;
        periodHandle = createUserEvent(false, false, EVENT_ALL_ACCESS);
        h.PeriodEvent = reinterpret_cast<uintptr_t>(periodHandle);
        PVOID object = nullptr;
        ObReferenceObjectByHandle(periodHandle, EVENT_ALL_ACCESS, ExEventObjectType, UserMode, &object, nullptr);
        periodEvent = static_cast<KEVENT*>(object);
    }
    ~ClientBlocks() {
        if (periodEvent) ObDereferenceObject(periodEvent);
        if (periodHandle) ZwClose(periodHandle);
    }
    zkusb::ZKUSB_BUFFER_BLOCK& header() { return *reinterpret_cast<zkusb::ZKUSB_BUFFER_BLOCK*>(playback.data()); }
    zkusb::ZKUSB_STATUS_BLOCK& status() { return *reinterpret_cast<zkusb::ZKUSB_STATUS_BLOCK*>(capture.data()); }
    uint8_t* outputChannel(uint32_t c) { return playback.data() + 72 + size_t(c) * 2 * period * width; }
    uint8_t* inputChannel(uint32_t c) { return capture.data() + 88 + size_t(c) * 2 * period * width; }
    int32_t inputSample(uint32_t c, uint64_t frame) {
        int32_t v;
        std::memcpy(&v, inputChannel(c) + (frame % (2 * period)) * width, 4);
        return v;
    }
    void setOutputSample(uint32_t c, uint64_t frame, int32_t v) {
        std::memcpy(outputChannel(c) + (frame % (2 * period)) * width, &v, 4);
    }

    uint32_t period;
    uint32_t width;
    std::vector<uint8_t> playback;
    std::vector<uint8_t> capture;
    HANDLE periodHandle = nullptr;
    KEVENT* periodEvent = nullptr;
};

// Answers every buffer switch as a host does: marks the block processing, gives `onSwitch`
// the frame position of each switch in turn (it reads that period's input and writes the
// output a period ahead), counts it as processed and marks the output ready. A recovery
// moves the positions back; the host follows.
struct Host {
    Host(ClientBlocks& blocks, std::function<void(uint64_t)> onSwitch)
        : b(blocks), handle(std::move(onSwitch)), thread([this] { loop(); }) {}
    ~Host() { stop(); }
    void stop() {
        stopping = true;
        thread.join();
    }
    void loop() {
        while (!stopping) {
            LARGE_INTEGER t = relativeMs(5);
            if (KeWaitForSingleObject(b.periodEvent, Executive, KernelMode, false, &t) != STATUS_SUCCESS) continue;
            ++wakes;
            const uint64_t s = b.status().SwitchPosition;
            if (s < next && s + b.period >= next && lastSeen == s) continue;  // nothing new
            if (s < next) next = s;  // moved back by a recovery: that period comes again
            lastSeen = s;
            b.status().Handshake = 2;
            LONG count = 0;
            for (; next <= s; next += b.period, ++count) {
                if (handle) handle(next);
                ++switches;
            }
            b.status().Handshake = 7;
            InterlockedExchangeAdd(reinterpret_cast<volatile LONG*>(&b.status().SwitchCount), count);
        }
    }
    ClientBlocks& b;
    std::function<void(uint64_t)> handle;
    uint64_t next = 0;
    uint64_t lastSeen = ~0ull;
    uint64_t switches = 0;
    uint64_t wakes = 0;  // period events seen
    volatile bool stopping = false;
    SystemThread thread;
};

// Points a wave stream's ring at `bytes` and runs it: samples of `width` bytes at `byteOffset`
// of the device's channel slot, wave channels 0 and 1 on device channels `first` and `second`.
inline void RunWaveRing(WaveRing& r, std::vector<uint8_t>& bytes, ULONG width, ULONG byteOffset, UCHAR first,
                        UCHAR second) {
    r.buffer = bytes.data();
    r.size = static_cast<ULONG>(bytes.size());
    r.width = width;
    r.byteOffset = byteOffset;
    r.channels[0] = first;
    r.channels[1] = second;
    r.running = true;
}

// The ramp a host plays: frame f of every channel carries f + 1 in the 24 device bits.
inline int32_t ramp(uint64_t f) { return static_cast<int32_t>(((f + 1) & 0xFFFFFF) << 8); }

// A host's side of a looped-back ramp: plays the ramp on the client's four output channels and
// checks what comes back on the `inputs` channels. From frame `settled` on, the first sample
// that is not zero fixes the offset of the input frames to the output frames they carry; every
// sample from there on must hold the ramp at that offset.
struct RampLoop {
    // Writes the two halves the driver reads first.
    RampLoop(ClientBlocks& blocks, std::vector<uint32_t> inputs, uint64_t settled)
        : b(blocks), inputs(std::move(inputs)), settled(settled) {
        for (uint64_t f = 0; f < 2 * b.period; ++f) play(f);
    }
    void play(uint64_t f) {
        for (uint32_t c = 0; c < 4; ++c) b.setOutputSample(c, f, ramp(f));
    }
    // The host's answer to the switch at frame `s`.
    void onSwitch(uint64_t s) {
        for (uint64_t f = s; f < s + b.period; ++f) {
            for (uint32_t c : inputs) {
                const int32_t v = b.inputSample(c, f);
                if (offset < 0 && f >= settled && v != 0) offset = int64_t(f) - ((v >> 8) - 1);
                if (offset >= 0) {
                    ++checked;
                    wrong += v != ramp(f - offset);
                }
            }
        }
        // The half the driver reads next: one period ahead of what it may read now.
        for (uint64_t f = s + 2 * b.period; f < s + 3 * b.period; ++f) play(f);
    }
    std::function<void(uint64_t)> handler() {
        return [this](uint64_t s) { onSwitch(s); };
    }

    ClientBlocks& b;
    std::vector<uint32_t> inputs;
    uint64_t settled;
    int64_t offset = -1;  // input frame minus the output frame that came back in it
    uint64_t checked = 0, wrong = 0;
};

struct StreamFixture : DriverFixture {
    // Plugs the device and opens the owner's handle, which holds the claim.
    void SetUp() override {
        ASSERT_EQ(plug(deviceConfig()), STATUS_SUCCESS);
        owner = openControl();
        ext()->lowLatencyOwner = owner;
    }
    virtual sim::DeviceConfig deviceConfig() { return {}; }
    void TearDown() override {
        if (owner) close(owner);
        owner = nullptr;
        DriverFixture::TearDown();
    }
    NTSTATUS map(ClientBlocks& b, FILE_OBJECT* file = nullptr, ULONG_PTR* returned = nullptr) {
        ULONG_PTR r = 0;
        return ioctl(file ? file : owner, zkusb::IOCTL_ZKUSB_MAP_BUFFERS, b.playback.data(),
                     static_cast<ULONG>(b.playback.size()), b.capture.data(), static_cast<ULONG>(b.capture.size()),
                     returned ? returned : &r);
    }
    NTSTATUS simple(ULONG code, FILE_OBJECT* file = nullptr) {
        ULONG_PTR r = 0;
        return ioctl(file ? file : owner, code, nullptr, 0, nullptr, 0, &r);
    }
    // Maps `b`, gives it a host that answers every switch and starts streaming; null (with
    // the failure recorded) when the map or the start fails.
    std::unique_ptr<Host> startHosted(ClientBlocks& b) {
        const NTSTATUS mapped = map(b);
        EXPECT_EQ(mapped, STATUS_SUCCESS);
        if (mapped != STATUS_SUCCESS) return nullptr;
        auto host = std::make_unique<Host>(b, nullptr);
        const NTSTATUS started = simple(zkusb::IOCTL_ZKUSB_START_STREAMING);
        EXPECT_EQ(started, STATUS_SUCCESS);
        if (started != STATUS_SUCCESS) return nullptr;
        return host;
    }
    void runMs(int64_t ms) { machine.runFor(ms); }
    // Events of that text in the first device's log.
    size_t events(const std::string& text) {
        size_t n = 0;
        for (const auto& e : dev().log.entries())
            if (e.kind == sim::LogEntry::Kind::Event && e.text == text) ++n;
        return n;
    }
    // Lets the host answer switches for `ms` more, stops it, and gives how many it answered then.
    uint64_t switchesOver(Host& host, int64_t ms) {
        const uint64_t before = host.switches;
        runMs(ms);
        host.stop();
        return host.switches - before;
    }
    LONGLONG nowMs() { return static_cast<LONGLONG>(KeQueryInterruptTime() / 10000); }
    LONG counter(ULONG slot) { return ext()->counters[slot]; }

    FILE_OBJECT* owner = nullptr;
};

}  // namespace xh::driver::test
