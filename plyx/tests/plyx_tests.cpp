// The low-latency class over a scripted driver: opening, claiming and probing, ownership,
// rates, clocks, channels, buffers and the extended commands.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "plyx_fixture.h"
#include "xhplat/process.h"

namespace xh::plyx::test {

uint32_t RunChild(const char* role);

namespace {

using namespace zkusb;

std::string ErrorText(IPLYX* p) {
    char text[128] = {};
    p->QueryErrorMessage(text);
    return text;
}

int32_t HostMessage(int32_t, int32_t, void*, double*) { return 0; }
void BufferSwitch(int32_t, int32_t) {}
const PlyxHostCallbacks kQuietHost = {BufferSwitch, nullptr, HostMessage, nullptr};

using Plyx = PlyxTest;

TEST_F(Plyx, OpensClaimsSendsTheSettingsAndMeasuresTheLatencies) {
    // The two user check boxes survive the latency mode's preset word: 0x14434F | 0xC00000.
    setSetting(u"BufferFlags", 0xC00000);
    setSetting(u"FirstPacketLatency", 30);
    PlyxPtr p = CreatePlyx();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Initialize(nullptr), 1);
    const std::vector<uint32_t> all = fake.requests();
    ASSERT_GE(all.size(), 4u);
    const std::vector<uint32_t> first(all.begin(), all.begin() + 4);
    EXPECT_EQ(first, (std::vector<uint32_t>{IOCTL_ZKUSB_CLAIM_PLYX, IOCTL_ZKUSB_SET_STREAM_PARAMS,
                                            IOCTL_ZKUSB_GET_DEVICE_INFO, IOCTL_ZKUSB_GET_CHANNEL_LIST}));
    EXPECT_EQ(fake.sentParams.BufferFlags, 0xD4434Fu);
    EXPECT_EQ(fake.sentParams.FirstPacketLatency, 30u);
    EXPECT_EQ(fake.sentParams.LatencyMode, 2u);
    EXPECT_EQ(fake.sentParams.PeriodFrames, 512u);
    // The probe mapped, started, stopped and unmapped once.
    EXPECT_EQ(fake.count(IOCTL_ZKUSB_MAP_BUFFERS), 1u);
    EXPECT_EQ(fake.count(IOCTL_ZKUSB_UNMAP_BUFFERS), 1u);
    EXPECT_EQ(fake.status(), nullptr);

    char name[32] = {};
    p->QueryDriverName(name);
    EXPECT_STREQ(name, "Teskar Kestrafin USB PLYX");
    EXPECT_EQ(p->QueryDriverVersion(), 0x10000);
    int32_t in = 0, out = 0;
    ASSERT_EQ(p->QueryChannelCounts(&in, &out), 0);
    EXPECT_EQ(in, 4);
    EXPECT_EQ(out, 4);
    // Buffer 512 + InLatency 40 and 512 + OutLatency 60.
    ASSERT_EQ(p->QueryLatencies(&in, &out), 0);
    EXPECT_EQ(in, 552);
    EXPECT_EQ(out, 572);
    int32_t mn = 0, mx = 0, pref = 0, gran = -1;
    ASSERT_EQ(p->QueryBufferSizes(&mn, &mx, &pref, &gran), 0);
    EXPECT_EQ(mn, 512);
    EXPECT_EQ(mx, 512);
    EXPECT_EQ(pref, 512);
    EXPECT_EQ(gran, 0);
    double rate = 0;
    ASSERT_EQ(p->QuerySampleRate(&rate), 0);
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(p->QueryChannelCounts(nullptr, &out), kPlyxInvalidParameter);
    EXPECT_EQ(p->QueryLatencies(&in, nullptr), kPlyxInvalidParameter);
    EXPECT_EQ(p->QuerySampleRate(nullptr), kPlyxInvalidParameter);
}

TEST_F(Plyx, TheBufferSizeFollowsTheDeviceRate) {
    // PeriodFrames 256 times the rate factor: 1 up to 50000 Hz, 2 to 99998, 4 to 199998, 8 above.
    struct Case {
        uint32_t rate;
        int32_t buffer;
    } cases[] = {{44100, 256}, {48000, 256}, {88200, 512}, {96000, 512}, {176400, 1024}, {192000, 1024}, {384000, 2048}};
    setSetting(u"PeriodFrames", 256);
    for (const Case& c : cases) {
        fake.info.SampleRate = c.rate;
        PlyxPtr p = CreatePlyx();
        ASSERT_EQ(p->Initialize(nullptr), 1) << c.rate;
        int32_t mn, mx, pref, gran, in, out;
        p->QueryBufferSizes(&mn, &mx, &pref, &gran);
        EXPECT_EQ(pref, c.buffer) << c.rate;
        p->QueryLatencies(&in, &out);
        EXPECT_EQ(in, c.buffer + 40) << c.rate;
        fake.clearRequests();
    }
}

TEST_F(Plyx, TheProbeNeedsPositionsThatMovedAsAStreamDoes) {
    // One period event of 512 frames with the switch at 9p = 4608; InLatency 40, OutLatency 60.
    // in sum  = 40 + pre + input write - 4608
    // out sum = 60 + 2 x 512 + 4608 - pre - output = 5692 - pre - output
    struct Case {
        const char* what;
        uint32_t pre;
        int64_t inputOffset, outputOffset;  // past ten periods (5120)
        bool ready;
    } cases[] = {
        {"in 552, out 572", 0, 0, 0, true},
        {"output a period further: out 5692 - 5632 = 60", 0, 0, 512, true},
        {"output 572 further: out 0", 0, 0, 572, false},
        {"input write 40 behind the switch: in 40 + 4568 - 4608 = 0", 0, -552, 0, false},
        {"pre-send 61 and input 100 behind: in 40 + 61 - 100 = 1, out 5692 - 61 - 5120 = 511", 61, -612, 0, true},
        {"pre-send 572: out 5692 - 572 - 5120 = 0", 572, 0, 0, false},
        {"output one frame short of ten periods", 0, 0, -1, false},
    };
    for (const Case& c : cases) {
        setSetting(u"PreSendFrames", c.pre);
        fake.probeInputOffset = c.inputOffset;
        fake.probeOutputOffset = c.outputOffset;
        fake.clearRequests();
        PlyxPtr p = CreatePlyx();
        EXPECT_EQ(p->Initialize(nullptr), c.ready ? 1 : 0) << c.what;
        EXPECT_EQ(ErrorText(p.get()), c.ready ? "" : kErrorCpu) << c.what;
        EXPECT_EQ(fake.count(IOCTL_ZKUSB_START_STREAMING), c.ready ? 1u : 6u) << c.what;
        int32_t in = 0, out = 0;
        if (c.ready) {
            // The latencies come from the device record, not from the sums.
            ASSERT_EQ(p->QueryLatencies(&in, &out), 0);
            EXPECT_EQ(in, 512 + 40) << c.what;
            EXPECT_EQ(out, 512 + 60) << c.what;
        }
    }
}

TEST_F(Plyx, DoubleRateDsdHalvesTheChannelsAndCountsThirtyTwoFramesPerByte) {
    // Mode 2 at 88200 Hz: rate factor 2, DSD factor 32, 8 channels halved to 4.
    fake.info.FormatCapability = 2;
    fake.info.FormatMode = 2;
    fake.info.SampleRate = 88200;
    fake.info.InChannels = fake.info.OutChannels = 8;
    fake.info.RateMask = 0x1F8;
    PlyxPtr p = CreatePlyx();
    ASSERT_EQ(p->Initialize(nullptr), 1);
    int32_t in = 0, out = 0, mn, mx, pref, gran;
    ASSERT_EQ(p->QueryChannelCounts(&in, &out), 0);
    EXPECT_EQ(in, 4);
    EXPECT_EQ(out, 4);
    p->QueryBufferSizes(&mn, &mx, &pref, &gran);
    EXPECT_EQ(pref, 512 * 2 * 32);  // 32768
    p->QueryLatencies(&in, &out);
    EXPECT_EQ(in, 32768 + 32 * 40);
    EXPECT_EQ(out, 32768 + 32 * 60);
    double rate = 0;
    p->QuerySampleRate(&rate);
    EXPECT_EQ(rate, 88200.0 * 32);
    // 32768 / 32 = 1024 frames of 4 bytes: a half is 4096 bytes.
    PlyxBufferInfo outs[2] = {{0, 0, {}}, {0, 1, {}}};
    ASSERT_EQ(p->CreateBuffers(outs, 2, 32768, &kQuietHost), 0);
    EXPECT_EQ(fake.header()->BufferFrames, 1024u);
    auto* play = reinterpret_cast<uint8_t*>(fake.header());
    EXPECT_EQ(outs[1].buffers[0], play + 72 + 2 * 4096);
    EXPECT_EQ(outs[1].buffers[1], play + 72 + 3 * 4096);
}

TEST_F(Plyx, PcmSampleWidthFollowsTheSampleType) {
    // Output channel 1's ring starts at 72 + 2H, H = 512 x width.
    struct Case {
        uint32_t sampleType;
        int width;
    } cases[] = {{17, 3}, {18, 4}, {16, 2}, {19, 2}};
    for (const Case& c : cases) {
        fake.info.SampleType = c.sampleType;
        PlyxPtr p = CreatePlyx();
        ASSERT_EQ(p->Initialize(nullptr), 1) << c.sampleType;
        PlyxBufferInfo b{0, 1, {}};
        ASSERT_EQ(p->CreateBuffers(&b, 1, 512, &kQuietHost), 0) << c.sampleType;
        auto* play = reinterpret_cast<uint8_t*>(fake.header());
        const int half = 512 * c.width;
        EXPECT_EQ(b.buffers[0], play + 72 + 2 * half) << c.sampleType;
        EXPECT_EQ(b.buffers[1], play + 72 + 3 * half) << c.sampleType;
        PlyxChannelInfo info{};
        ASSERT_EQ(p->QueryChannelInfo(&info), 0);
        EXPECT_EQ(info.sampleType, int32_t(c.sampleType));
    }
}

TEST_F(Plyx, ClaimIsTriedSixTimes) {
    fake.claimRefusals = 5;
    PlyxPtr p = CreatePlyx();
    EXPECT_EQ(p->Initialize(nullptr), 1);
    EXPECT_EQ(fake.count(IOCTL_ZKUSB_CLAIM_PLYX), 6u);
    p.reset();

    fake.claimRefusals = 6;
    fake.clearRequests();
    const int closesBefore = fake.closes;
    p = CreatePlyx();
    EXPECT_EQ(p->Initialize(nullptr), 0);
    EXPECT_EQ(ErrorText(p.get()), kErrorOpen);
    EXPECT_EQ(fake.count(IOCTL_ZKUSB_CLAIM_PLYX), 6u);
    EXPECT_EQ(fake.count(IOCTL_ZKUSB_GET_DEVICE_INFO), 0u);
    EXPECT_EQ(fake.closes, closesBefore + 1);
    int32_t in = 7, out = 7;
    EXPECT_EQ(p->QueryChannelCounts(&in, &out), kPlyxNotPresent);
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 0);
}

TEST_F(Plyx, UnusableDevicesAreNotReady) {
    struct Case {
        const char* what;
        std::function<void(FakeDriver&)> script;
        const char* text;
        size_t probes;
    } cases[] = {
        {"one input", [](FakeDriver& f) { f.info.InChannels = 1; }, kErrorOpen, 0},
        {"three outputs of a DSD device", [](FakeDriver& f) { f.info.FormatCapability = 2, f.info.OutChannels = 3; },
         kErrorOpen, 0},
        {"a probe that never streams", [](FakeDriver& f) { f.probeRuns = false; }, kErrorCpu, 6},
    };
    for (const Case& c : cases) {
        FakeDriver local;
        c.script(local);
        xhplat::SetDeviceIoProvider(&local);
        PlyxPtr p = CreatePlyx();
        EXPECT_EQ(p->Initialize(nullptr), 0) << c.what;
        EXPECT_EQ(ErrorText(p.get()), c.text) << c.what;
        EXPECT_EQ(local.count(IOCTL_ZKUSB_START_STREAMING), c.probes) << c.what;
        // Every operation that needs the device refuses.
        double rate;
        int32_t n = 1;
        PlyxClockSource clock{};
        PlyxBufferInfo info{};
        EXPECT_EQ(p->StartStreaming(), kPlyxNotPresent);
        EXPECT_EQ(p->StopStreaming(), kPlyxNotPresent);
        EXPECT_EQ(p->QuerySampleRate(&rate), kPlyxNotPresent);
        EXPECT_EQ(p->CheckSampleRate(48000), kPlyxNotPresent);
        EXPECT_EQ(p->QueryClockSources(&clock, &n), kPlyxNotPresent);
        EXPECT_EQ(p->CreateBuffers(&info, 1, 512, &kQuietHost), kPlyxNotPresent);
        EXPECT_EQ(p->DisposeBuffers(), kPlyxNotPresent);
        EXPECT_EQ(p->OutputReady(), 0);
        p.reset();
        xhplat::RemoveDeviceIoProvider(&local);
        xhplat::SetDeviceIoProvider(&fake);
    }
}

// A list size the driver cannot give (a forged count) is refused before anything is
// allocated for it: without the channel list the device is not ready, without the clock
// list there are no clock sources.
TEST_F(Plyx, ListSizesBeyondWhatTheDriverGivesAreRefused) {
    std::vector<std::u16string> said;
    auto previous = xhplat::SetDebugOutputHook([&](std::u16string_view text) { said.emplace_back(text); });
    const uint32_t forged = channelListSize(1u << 20);  // 80 MB
    struct Case {
        uint32_t code;
        bool ready;
        const char16_t* text;
    } cases[] = {
        {IOCTL_ZKUSB_GET_CHANNEL_LIST, false,
         u"zkusb_plyx: channel list of 83886084 bytes refused (84 to 40804 expected)"},
        {IOCTL_ZKUSB_GET_CLOCK_SOURCES, true,
         u"zkusb_plyx: clock-source list of 83886084 bytes refused (88 to 2692 expected)"},
    };
    for (const Case& c : cases) {
        FakeDriver local;
        local.forgedListCode = c.code;
        local.forgedListSize = forged;
        xhplat::SetDeviceIoProvider(&local);
        said.clear();
        PlyxPtr p = CreatePlyx();
        EXPECT_EQ(p->Initialize(nullptr), c.ready ? 1 : 0) << c.code;
        EXPECT_EQ(local.count(c.code), 1u) << "only the size was asked";
        EXPECT_NE(std::find(said.begin(), said.end(), c.text), said.end()) << c.code;
        if (c.ready) {
            PlyxClockSource clock{};
            int32_t n = 1;
            EXPECT_EQ(p->QueryClockSources(&clock, &n), kPlyxHwMalfunction);
        } else {
            EXPECT_EQ(ErrorText(p.get()), kErrorOpen);
        }
        p.reset();
        xhplat::RemoveDeviceIoProvider(&local);
    }
    xhplat::SetDebugOutputHook(previous);
    xhplat::SetDeviceIoProvider(&fake);
}

// The largest lists the driver can give (255 channels each way, 32 clock sources) are read;
// one entry more is refused.
TEST_F(Plyx, ListSizesAtTheDriversLargestAreRead) {
    auto previous = xhplat::SetDebugOutputHook([](std::u16string_view) {});
    struct Case {
        uint32_t code, size;
        size_t asked;  // the size query, and the list read when the size is taken
    } cases[] = {
        {IOCTL_ZKUSB_GET_CHANNEL_LIST, 4 + 80 * 510, 2},
        {IOCTL_ZKUSB_GET_CHANNEL_LIST, 4 + 80 * 511, 1},
        {IOCTL_ZKUSB_GET_CLOCK_SOURCES, 4 + 84 * 32, 2},
        {IOCTL_ZKUSB_GET_CLOCK_SOURCES, 4 + 84 * 33, 1},
    };
    for (const Case& c : cases) {
        FakeDriver local;
        local.forgedListCode = c.code;
        local.forgedListSize = c.size;
        xhplat::SetDeviceIoProvider(&local);
        PlyxPtr p = CreatePlyx();
        p->Initialize(nullptr);
        EXPECT_EQ(local.count(c.code), c.asked) << c.code << " " << c.size;
        p.reset();
        xhplat::RemoveDeviceIoProvider(&local);
    }
    xhplat::SetDebugOutputHook(previous);
    xhplat::SetDeviceIoProvider(&fake);
}

TEST_F(Plyx, OneOwnerInTheProcess) {
    PlyxPtr first = CreatePlyx();
    ASSERT_EQ(first->Initialize(nullptr), 1);
    const size_t claims = fake.count(IOCTL_ZKUSB_CLAIM_PLYX);
    PlyxPtr second = CreatePlyx();
    EXPECT_EQ(second->Initialize(nullptr), 0);
    EXPECT_EQ(ErrorText(second.get()), kErrorOpen);
    EXPECT_EQ(fake.count(IOCTL_ZKUSB_CLAIM_PLYX), claims);  // it never touched the device
    first.reset();
    // The owner is gone; the next object owns the device even while the refused one lives.
    PlyxPtr third = CreatePlyx();
    EXPECT_EQ(third->Initialize(nullptr), 1);
}

TEST_F(Plyx, OneOwnerInTheSystemAndACrashedOwnerLeavesNothingBehind) {
    PlyxPtr owner = CreatePlyx();
    ASSERT_EQ(owner->Initialize(nullptr), 1);
    EXPECT_EQ(RunChild("second"), 0u);
    owner.reset();
    // A child owns the device and ends without releasing it.
    EXPECT_EQ(RunChild("crash"), 3u);
    PlyxPtr after = CreatePlyx();
    EXPECT_EQ(after->Initialize(nullptr), 1);
    EXPECT_EQ(ErrorText(after.get()), "");
}

#if !defined(_WIN32)
// An ownership lock file that anyone may write (planted by another user, say) is refused with
// one line: nobody owns the device through it, and the rightful user owns it once it is gone.
TEST_F(Plyx, APlantedOwnershipLockIsRefusedInOneLine) {
    namespace fs = std::filesystem;
    const std::u16string kept = OwnershipLockName();
    SetOwnershipLockName(kept + u"_planted");
    const fs::path folder = xhplat::Utf16ToUtf8(xhplat::PrivateFolder());
    auto locks = [&] {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().rfind("xhplat-instance-", 0) == 0) out.push_back(e.path());
        return out;
    };
    const auto before = locks();
    CreatePlyx()->Initialize(nullptr);  // makes the lock file, and lets it go
    fs::path lock;
    for (const auto& p : locks())
        if (std::find(before.begin(), before.end(), p) == before.end()) lock = p;
    ASSERT_FALSE(lock.empty());
    fs::permissions(lock, fs::perms(0666), fs::perm_options::replace);
    std::u16string said;
    const auto hook = xhplat::SetDebugOutputHook([&](std::u16string_view t) { said += t; });
    {
        PlyxPtr refused = CreatePlyx();
        EXPECT_EQ(refused->Initialize(nullptr), 0);
        EXPECT_EQ(ErrorText(refused.get()), kErrorOpen);
    }
    xhplat::SetDebugOutputHook(hook);
    EXPECT_NE(said.find(xhplat::Utf8ToUtf16(lock.string() + " is not used")), std::u16string::npos)
        << xhplat::Utf16ToUtf8(said);
    EXPECT_EQ(std::count(said.begin(), said.end(), u'\n'), 1);
    fs::remove(lock);
    PlyxPtr owner = CreatePlyx();
    EXPECT_EQ(owner->Initialize(nullptr), 1);
    owner.reset();
    SetOwnershipLockName(kept);
}
#endif

// Without a lock name (a process whose device is its own) a second object of the process is
// refused as before, while another process owns its device beside this one.
TEST_F(Plyx, WithoutALockNameTheOwnershipStaysInTheProcess) {
    const std::u16string name = OwnershipLockName();
    SetOwnershipLockName(u"");
    {
        PlyxPtr owner = CreatePlyx();
        ASSERT_EQ(owner->Initialize(nullptr), 1);
        PlyxPtr second = CreatePlyx();
        EXPECT_EQ(second->Initialize(nullptr), 0);
        EXPECT_EQ(ErrorText(second.get()), kErrorOpen);
        EXPECT_EQ(RunChild("crash"), 3u);  // the child took the system-wide lock: nothing held it
    }
    SetOwnershipLockName(name);
    PlyxPtr after = CreatePlyx();
    EXPECT_EQ(after->Initialize(nullptr), 1);
}

TEST_F(Plyx, CheckSampleRate) {
    // RateMask 0x1F8: 44100, 48000, 88200, 96000, 176400 and 192000.
    struct Case {
        uint32_t capability;
        int32_t format;  // 0 PCM, 1 DSD
        double rate;
        int32_t expected;
    } cases[] = {
        {0, 0, 96000, 0},
        {0, 0, 32000, kPlyxNoClock},     // bit not set
        {0, 0, 96000.5, kPlyxNoClock},
        {1, 1, 96000, kPlyxNoClock},     // DSD at capability 1: only 16 times a rate
        {1, 1, 16 * 176400.0, 0},
        {1, 1, 32 * 176400.0, kPlyxNoClock},
        {2, 1, 32 * 44100.0, 0},
        {2, 1, 16 * 44100.0, 0},
        {256, 1, 48000, 0},              // plain rates and 32 times them
        {256, 1, 32 * 48000.0, 0},
        {256, 1, 16 * 48000.0, kPlyxNoClock},
        {3, 1, 32 * 96000.0, 0},
        {3, 1, 96000, kPlyxNoClock},
    };
    for (const Case& c : cases) {
        fake.info.FormatCapability = c.capability;
        fake.info.InChannels = fake.info.OutChannels = 4;
        PlyxPtr p = CreatePlyx();
        ASSERT_EQ(p->Initialize(nullptr), 1);
        int32_t format = c.format;
        if (c.capability) {
            ASSERT_EQ(p->ExtendedCommand(kSelSetIoFormat, &format), kPlyxSuccess);
        }
        EXPECT_EQ(p->CheckSampleRate(c.rate), c.expected) << c.capability << " " << c.format << " " << c.rate;
    }
    // A capability beyond the known modes: mode 1 gives 16, mode 2 32, every other 1; a rate
    // of no factor is refused at once rather than after counting every mode up to the value.
    fake.info.FormatCapability = 0xFFFFFFFF;
    PlyxPtr odd = CreatePlyx();
    ASSERT_EQ(odd->Initialize(nullptr), 1);
    int32_t dsd = 1;
    ASSERT_EQ(odd->ExtendedCommand(kSelSetIoFormat, &dsd), kPlyxSuccess);
    EXPECT_EQ(odd->CheckSampleRate(96000), 0);
    EXPECT_EQ(odd->CheckSampleRate(16 * 96000.0), 0);
    EXPECT_EQ(odd->CheckSampleRate(32 * 96000.0), 0);
    EXPECT_EQ(odd->CheckSampleRate(3 * 44100.0), kPlyxNoClock);
    odd.reset();

    fake.info.FormatCapability = 0;
    setSetting(u"FixedSamplingRate", 44100);
    PlyxPtr fixed = CreatePlyx();
    EXPECT_EQ(fixed->CheckSampleRate(44100.9), 0);
    EXPECT_EQ(fixed->CheckSampleRate(48000), kPlyxNoClock);
    // Rates no integer holds are refused, not converted.
    for (double bad : {std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(fixed->CheckSampleRate(bad), kPlyxNoClock) << bad;
}

TEST_F(Plyx, ChangeSampleRate) {
    PlyxPtr p = CreatePlyx();
    ASSERT_EQ(p->Initialize(nullptr), 1);
    fake.clearRequests();
    EXPECT_EQ(p->ChangeSampleRate(48000), 0);
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(p->ChangeSampleRate(32000), kPlyxNoClock);
    EXPECT_TRUE(fake.requests().empty());

    // 96000 Hz: the device rate is set and the configuration read again, buffer 512 x 2.
    ASSERT_EQ(p->ChangeSampleRate(96000), 0);
    EXPECT_EQ(fake.requests().front(), IOCTL_ZKUSB_SET_SAMPLE_RATE);
    EXPECT_EQ(fake.info.SampleRate, 96000u);
    EXPECT_EQ(fake.count(IOCTL_ZKUSB_SET_FORMAT_MODE), 0u);
    int32_t mn, mx, pref, gran, in, out;
    p->QueryBufferSizes(&mn, &mx, &pref, &gran);
    EXPECT_EQ(pref, 1024);
    p->QueryLatencies(&in, &out);
    EXPECT_EQ(out, 1024 + 60);
    double rate = 0;
    p->QuerySampleRate(&rate);
    EXPECT_EQ(rate, 96000.0);
}

TEST_F(Plyx, ChangeSampleRateToDsdSetsTheFormatModeFirst) {
    fake.info.FormatCapability = 2;
    PlyxPtr p = CreatePlyx();
    ASSERT_EQ(p->Initialize(nullptr), 1);
    int32_t dsd = 1;
    ASSERT_EQ(p->ExtendedCommand(kSelSetIoFormat, &dsd), kPlyxSuccess);
    fake.clearRequests();
    // 2822400 Hz is below 4000000: mode 1, factor 16, device rate 176400.
    ASSERT_EQ(p->ChangeSampleRate(16 * 176400.0), 0);
    const std::vector<uint32_t> r = fake.requests();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0], IOCTL_ZKUSB_SET_FORMAT_MODE);
    EXPECT_EQ(r[1], IOCTL_ZKUSB_SET_SAMPLE_RATE);
    EXPECT_EQ(fake.info.FormatMode, 1u);
    EXPECT_EQ(fake.info.SampleRate, 176400u);
    // Rate factor 4 and DSD factor 16: 512 x 4 x 16; the latency adds 16 x InLatency 40.
    int32_t mn, mx, pref, gran, in, out;
    p->QueryBufferSizes(&mn, &mx, &pref, &gran);
    EXPECT_EQ(pref, 32768);
    p->QueryLatencies(&in, &out);
    EXPECT_EQ(in, 32768 + 640);
    PlyxChannelInfo info{};
    info.channel = 0;
    ASSERT_EQ(p->QueryChannelInfo(&info), 0);
    EXPECT_EQ(info.sampleType, 33);

    // 16 x 88200 stays in mode 1: only the rate goes to the device.
    fake.clearRequests();
    ASSERT_EQ(p->ChangeSampleRate(16 * 88200.0), 0);
    EXPECT_EQ(fake.count(IOCTL_ZKUSB_SET_FORMAT_MODE), 0u);
    EXPECT_EQ(fake.info.SampleRate, 88200u);
    // 32 x 176400 = 5644800 Hz is above 4000000: mode 2, factor 32, device rate 176400.
    fake.clearRequests();
    ASSERT_EQ(p->ChangeSampleRate(32 * 176400.0), 0);
    EXPECT_EQ(fake.count(IOCTL_ZKUSB_SET_FORMAT_MODE), 1u);
    EXPECT_EQ(fake.info.FormatMode, 2u);
    EXPECT_EQ(fake.info.SampleRate, 176400u);
}

TEST_F(Plyx, ClockSources) {
    fake.selectedClock = 1;
    PlyxPtr p = CreatePlyx();
    ASSERT_EQ(p->Initialize(nullptr), 1);
    PlyxClockSource sources[3] = {};
    int32_t count = 1;
    ASSERT_EQ(p->QueryClockSources(sources, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(sources[0].name, "Internal");
    EXPECT_EQ(sources[0].isCurrent, 0);
    EXPECT_EQ(sources[0].associatedChannel, -1);
    EXPECT_EQ(sources[0].associatedGroup, -1);
    EXPECT_STREQ(sources[1].name, "");  // beyond the capacity: untouched
    EXPECT_EQ(p->QueryClockSources(nullptr, &count), kPlyxInvalidParameter);

    EXPECT_EQ(p->ChangeClockSource(3), kPlyxInvalidMode);
    EXPECT_EQ(p->ChangeClockSource(-1), kPlyxInvalidMode);
    ASSERT_EQ(p->ChangeClockSource(2), 0);
    count = 3;
    ASSERT_EQ(p->QueryClockSources(sources, &count), 0);
    EXPECT_EQ(sources[2].isCurrent, 1);
    EXPECT_STREQ(sources[2].name, "ADAT");
    EXPECT_EQ(sources[1].isCurrent, 0);
}

TEST_F(Plyx, ChannelInfo) {
    PlyxPtr p = CreatePlyx();
    ASSERT_EQ(p->Initialize(nullptr), 1);
    PlyxChannelInfo info{};
    info.channel = 3;
    info.isInput = 1;
    ASSERT_EQ(p->QueryChannelInfo(&info), 0);
    EXPECT_STREQ(info.name, "In 4");
    EXPECT_EQ(info.sampleType, 18);
    EXPECT_EQ(info.isActive, 0);
    for (int32_t bad : {-1, 4}) {
        info.channel = bad;
        EXPECT_EQ(p->QueryChannelInfo(&info), kPlyxInvalidParameter) << bad;
    }
    EXPECT_EQ(p->QueryChannelInfo(nullptr), kPlyxInvalidParameter);

    PlyxBufferInfo b{1, 2, {}};
    ASSERT_EQ(p->CreateBuffers(&b, 1, 512, &kQuietHost), 0);
    info = {};
    info.channel = 2;
    info.isInput = 1;
    ASSERT_EQ(p->QueryChannelInfo(&info), 0);
    EXPECT_EQ(info.isActive, 1);
    info.isInput = 0;
    ASSERT_EQ(p->QueryChannelInfo(&info), 0);
    EXPECT_EQ(info.isActive, 0);
    EXPECT_STREQ(info.name, "Out 3");
}

TEST_F(Plyx, CreateBuffersLaysOutTheBlocksAndMapsThem) {
    fake.info.OutChannels = 2;
    PlyxPtr p = CreatePlyx();
    ASSERT_EQ(p->Initialize(nullptr), 1);
    PlyxBufferInfo infos[3] = {{0, 0, {}}, {0, 1, {}}, {1, 3, {}}};
    fake.clearRequests();
    ASSERT_EQ(p->CreateBuffers(infos, 3, 512, &kQuietHost), 0);
    ZKUSB_BUFFER_BLOCK* h = fake.header();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->HeaderSize, 72u);
    EXPECT_EQ(h->InterfaceVersion, 0x02000000u);
    EXPECT_EQ(h->BufferFrames, 512u);
    EXPECT_EQ(h->InputChannels, 4u);
    EXPECT_EQ(h->OutputChannels, 2u);
    EXPECT_EQ(h->NoResetOnMap, 0u);
    EXPECT_EQ(h->SwitchEnable, 1u);
    EXPECT_EQ(h->OutputChannelMask, 0x3u);
    EXPECT_EQ(h->InputChannelMask, 0x8u);
    EXPECT_EQ(fake.status()->HeaderSize, 88u);
    // 4-byte samples: a half is 512 x 4 = 2048 bytes, a channel's ring 4096.
    auto* play = reinterpret_cast<uint8_t*>(h);
    auto* cap = reinterpret_cast<uint8_t*>(fake.status());
    EXPECT_EQ(infos[0].buffers[0], play + 72);
    EXPECT_EQ(infos[1].buffers[0], play + 72 + 4096);
    EXPECT_EQ(infos[1].buffers[1], play + 72 + 4096 + 2048);
    EXPECT_EQ(infos[2].buffers[0], cap + 88 + 3 * 4096);
    EXPECT_EQ(infos[2].buffers[1], cap + 88 + 3 * 4096 + 2048);
    // Once created, a second call changes nothing.
    EXPECT_EQ(p->CreateBuffers(infos, 3, 512, &kQuietHost), 0);
    EXPECT_EQ(fake.count(IOCTL_ZKUSB_MAP_BUFFERS), 1u);
    EXPECT_EQ(p->DisposeBuffers(), 0);
    EXPECT_EQ(fake.header(), nullptr);
    EXPECT_EQ(p->DisposeBuffers(), kPlyxInvalidMode);
}

TEST_F(Plyx, CreateBuffersRefusals) {
    fake.info.OutChannels = 2;
    fake.info.FormatCapability = 1;
    PlyxPtr p = CreatePlyx();
    ASSERT_EQ(p->Initialize(nullptr), 1);
    PlyxBufferInfo three[3] = {{0, 0, {}}, {0, 1, {}}, {0, 1, {}}};
    PlyxBufferInfo negative[1] = {{1, -1, {}}};
    PlyxBufferInfo high[1] = {{0, 2, {}}};
    struct Case {
        const char* what;
        PlyxBufferInfo* infos;
        int32_t count;
        int32_t size;
        const PlyxHostCallbacks* host;
        int32_t expected;
        bool reachesDriver;
    } cases[] = {
        {"a third output", three, 3, 512, &kQuietHost, kPlyxInvalidMode, true},
        {"an output beyond the count", high, 1, 512, &kQuietHost, kPlyxInvalidMode, true},
        {"a negative channel", negative, 1, 512, &kQuietHost, kPlyxInvalidParameter, true},
        {"no callbacks", three, 2, 512, nullptr, kPlyxInvalidParameter, false},
        {"no infos", nullptr, 2, 512, &kQuietHost, kPlyxInvalidParameter, false},
        {"size 0", three, 2, 0, &kQuietHost, kPlyxInvalidParameter, false},
        {"a negative size", three, 2, -512, &kQuietHost, kPlyxInvalidParameter, false},
        // 0x7FFFFFFF x 4 bytes x 2 outputs x 2 halves does not fit a 32-bit length.
        {"blocks too large", three, 2, 0x7FFFFFFF, &kQuietHost, kPlyxInvalidParameter, false},
    };
    for (const Case& c : cases) {
        fake.clearRequests();
        EXPECT_EQ(p->CreateBuffers(c.infos, c.count, c.size, c.host), c.expected) << c.what;
        EXPECT_EQ(fake.count(IOCTL_ZKUSB_MAP_BUFFERS), 0u) << c.what;
        EXPECT_EQ(!fake.requests().empty(), c.reachesDriver) << c.what;
        EXPECT_EQ(p->DisposeBuffers(), kPlyxInvalidMode) << c.what;  // nothing was left created
    }
    // A mapping the driver refuses leaves nothing either.
    fake.failMap = true;
    EXPECT_EQ(p->CreateBuffers(three, 2, 512, &kQuietHost), kPlyxNotPresent);
    EXPECT_EQ(p->DisposeBuffers(), kPlyxInvalidMode);
    fake.failMap = false;
    EXPECT_EQ(p->CreateBuffers(three, 2, 512, &kQuietHost), 0);
}

TEST_F(Plyx, DsdBuffersNeedTheDsdRateAndADivisibleSize) {
    fake.info.FormatCapability = 1;
    fake.info.FormatMode = 1;
    fake.info.SampleRate = 176400;
    PlyxPtr p = CreatePlyx();
    ASSERT_EQ(p->Initialize(nullptr), 1);
    PlyxBufferInfo out[2] = {{0, 0, {}}, {0, 1, {}}};
    // 100 frames are not a whole number of 16-frame DSD bytes.
    EXPECT_EQ(p->CreateBuffers(out, 2, 100, &kQuietHost), kPlyxInvalidParameter);
    fake.clearRequests();
    ASSERT_EQ(p->CreateBuffers(out, 2, 512, &kQuietHost), 0);
    // 512 / 16 = 32 frames of 2-byte samples: a half is 64 bytes, filled with DSD silence.
    EXPECT_EQ(fake.header()->BufferFrames, 32u);
    auto* first = static_cast<uint8_t*>(out[1].buffers[0]);
    EXPECT_EQ(static_cast<uint8_t*>(out[1].buffers[1]) - first, 64);
    EXPECT_EQ(first[0], 0x96);
    EXPECT_EQ(first[127], 0x96);
    PlyxChannelInfo info{};
    ASSERT_EQ(p->QueryChannelInfo(&info), 0);
    EXPECT_EQ(info.sampleType, 33);
    p->DisposeBuffers();

    // PCM selected on a device in a DSD mode: the host rate (16 x 176400) is not the device's.
    int32_t pcm = 0;
    ASSERT_EQ(p->ExtendedCommand(kSelSetIoFormat, &pcm), kPlyxSuccess);
    EXPECT_EQ(p->CreateBuffers(out, 2, 512, &kQuietHost), kPlyxInvalidMode);
    p.reset();

    // DSD selected on a device in PCM mode: no DSD factor, so no rate fits.
    fake.info.FormatMode = 0;
    fake.info.SampleRate = 48000;
    p = CreatePlyx();
    ASSERT_EQ(p->Initialize(nullptr), 1);
    int32_t dsd = 1;
    ASSERT_EQ(p->ExtendedCommand(kSelSetIoFormat, &dsd), kPlyxSuccess);
    EXPECT_EQ(p->CreateBuffers(out, 2, 512, &kQuietHost), kPlyxInvalidMode);
}

TEST_F(Plyx, ExtendedCommands) {
    PlyxPtr p = CreatePlyx();
    ASSERT_EQ(p->Initialize(nullptr), 1);
    uint32_t samples[2] = {};
    EXPECT_EQ(p->ExtendedCommand(kSelInternalBufferSamples, nullptr), kPlyxInvalidParameter);
    EXPECT_EQ(p->ExtendedCommand(kSelInternalBufferSamples, samples), kPlyxSuccess);
    EXPECT_EQ(samples[0], 11u);
    EXPECT_EQ(samples[1], 22u);
    struct Case {
        int32_t selector;
        int32_t expected;
    } plain[] = {{10, kPlyxSuccess}, {1, kPlyxNotPresent}, {9, kPlyxNotPresent}, {11, kPlyxNotPresent},
                 {12, kPlyxNotPresent}, {17, kPlyxNotPresent}, {18, kPlyxInvalidParameter},
                 {0, kPlyxInvalidParameter}, {0x7777, kPlyxInvalidParameter},
                 {kSelOverloadReports, kPlyxSuccess}};
    for (const Case& c : plain) EXPECT_EQ(p->ExtendedCommand(c.selector, nullptr), c.expected) << c.selector;
    // Format selection needs a device that can do DSD.
    int32_t format = 1;
    EXPECT_EQ(p->ExtendedCommand(kSelSetIoFormat, &format), kPlyxNotPresent);
    EXPECT_EQ(p->ExtendedCommand(kSelCanDoIoFormat, &format), kPlyxNotPresent);
    p.reset();

    fake.info.FormatCapability = 1;
    setSetting(u"DropoutDetection", 0);
    p = CreatePlyx();
    ASSERT_EQ(p->Initialize(nullptr), 1);
    EXPECT_EQ(p->ExtendedCommand(kSelOverloadReports, nullptr), kPlyxNotPresent);
    EXPECT_EQ(p->ExtendedCommand(kSelSetIoFormat, nullptr), kPlyxNotPresent);
    format = 2;
    EXPECT_EQ(p->ExtendedCommand(kSelSetIoFormat, &format), kPlyxNotPresent);
    EXPECT_EQ(p->ExtendedCommand(kSelCanDoIoFormat, &format), kPlyxNotPresent);
    format = 1;
    EXPECT_EQ(p->ExtendedCommand(kSelCanDoIoFormat, &format), kPlyxSuccess);
    EXPECT_EQ(p->ExtendedCommand(kSelSetIoFormat, &format), kPlyxSuccess);
    int32_t got = -1;
    EXPECT_EQ(p->ExtendedCommand(kSelGetIoFormat, &got), kPlyxSuccess);
    EXPECT_EQ(got, 1);
}

TEST(Lists, ACountBeyondTheReplyIsCutToTheEntriesPresent) {
    // Count 3, one whole clock entry and half of another: 4 + 84 + 42 bytes.
    std::vector<uint8_t> reply(4 + 84 + 42, 0);
    reply[0] = 3;
    reply[4 + 20] = 'A';
    const auto clocks = ParseClockList(reply.data(), reply.size());
    ASSERT_EQ(clocks.size(), 1u);
    char name[4];
    NarrowName(name, sizeof name, clocks[0].Name, 32);
    EXPECT_STREQ(name, "A");
    EXPECT_EQ(ParseChannelList(reply.data(), reply.size()).size(), 1u);  // 80-byte entries: one fits
    EXPECT_TRUE(ParseChannelList(reply.data(), 3).empty());
    EXPECT_TRUE(ParseClockList(nullptr, 100).empty());
    // A name without a terminator stops at its length; the copy keeps room for the zero.
    const char16_t full[4] = {u'W', u'X', u'Y', u'Z'};
    NarrowName(name, sizeof name, full, 4);
    EXPECT_STREQ(name, "WXY");
}

// The control panel is started from the library's folder, given with or without its trailing
// separator, and runs in that folder.
TEST(ControlPanel, StartsTheProgramInTheFolderGivenEitherWay) {
    const struct {
        std::u16string folder, program;
    } cases[] = {
        {u"C:\\A B\\C", u"C:\\A B\\C\\zkusb_cp.exe"},
        {u"C:\\A B\\C\\", u"C:\\A B\\C\\zkusb_cp.exe"},
        {u"/opt/teskar", u"/opt/teskar/zkusb_cp.exe"},
        {u"/opt/teskar/", u"/opt/teskar/zkusb_cp.exe"},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> started;
        EXPECT_TRUE(StartControlPanel(c.folder, [&](const std::u16string& program, const std::u16string& folder) {
            started = {program, folder};
            return true;
        }));
        EXPECT_EQ(started, (std::vector<std::u16string>{c.program, c.folder}));
    }
    // No folder, no start; a start that fails is reported.
    bool called = false;
    EXPECT_FALSE(StartControlPanel(u"", [&](const std::u16string&, const std::u16string&) { return called = true; }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(StartControlPanel(u"C:\\F", [](const std::u16string&, const std::u16string&) { return false; }));
}

}  // namespace
}  // namespace xh::plyx::test
