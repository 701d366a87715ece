// The private codes that set the device up, sent through the control channel to the simulated
// XH-LN4 and its variants.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "driver/control/handlers.h"
#include "driver_fixture.h"
#include "driver_records.h"
#include "xh/buffer_presets.h"

namespace xh::driver::test {
namespace {

using namespace zkusb;

// Fixture shared by the tests below. A test calls start() first, since send() needs the open
// handle in file and most checks read the driver's own state through e. Requests go in through
// send(), and their effect is then read from three sides: the returned status, the device
// extension, and the simulated device behind dev().
struct Handlers : DriverFixture {
    // Plugs the device and opens a control handle on it.
    void start(sim::DeviceConfig c = {}) {
        // A failed ASSERT returns from start() alone. e and file then keep their null values,
        // which TearDown() and unmapFakeClient() both allow for.
        ASSERT_EQ(plug(std::move(c)), STATUS_SUCCESS);
        e = ext();
        file = openControl();
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override {
        // The fake client has to go first: the extension points at members of this fixture, and
        // closing handles or unplugging should not run with those pointers still in place.
        unmapFakeClient();
        // Most tests leave second null, and a test that closes a handle itself must null its
        // member, or the handle would be closed twice here.
        for (FILE_OBJECT* f : {file, second})
            if (f) close(f);
        DriverFixture::TearDown();
    }
    // Sends one control code and returns its status. Without f the request goes through file, so a
    // test that has closed file must name another handle.
    NTSTATUS send(ULONG code, const void* in, ULONG inLength, void* out = nullptr, ULONG outLength = 0,
                  ULONG_PTR* returned = nullptr, FILE_OBJECT* f = nullptr) {
        // Stands in as the target for the byte count when the caller does not ask for it, so
        // ioctl() is given a valid pointer either way.
        ULONG_PTR ignored = 0;
        return ioctl(f ? f : file, code, in, inLength, out, outLength, returned ? returned : &ignored);
    }
    // The length, not the struct, decides which version of the record the driver sees. p is always
    // a complete struct, so bytes past length exist but are not part of the request.
    NTSTATUS sendParams(const ZKUSB_STREAM_PARAMS& p, ULONG length) {
        return send(IOCTL_ZKUSB_SET_STREAM_PARAMS, &p, length);
    }
    // Count of the configuration runs so far. Tests take it before and after a request to tell a
    // request that reconfigured from one that was accepted without effect.
    ULONG configurations() const { return e->config->configurations; }

    // A mapped client as the map code leaves it: its status block and period event.
    void mapFakeClient() {
        // A synchronization event resets itself when a wait succeeds, so each signal can be seen
        // once and a later check cannot pass on an old one.
        KeInitializeEvent(&periodEvent, SynchronizationEvent, false);
        // There is no LowLatencyClient object behind this pointer. Code that used it as one would
        // read the bytes of the status block, so this mapping suits only requests that go no
        // further than the block and the event.
        e->lowLatencyClient = reinterpret_cast<LowLatencyClient*>(&block);
        e->clientStatusBlock = &block;
        e->clientPeriodEvent = &periodEvent;
    }
    void unmapFakeClient() {
        // Makes the call harmless when start() failed, which leaves e null, and when the test
        // never mapped a client.
        if (!e || !e->clientStatusBlock) return;
        e->lowLatencyClient = nullptr;
        e->clientStatusBlock = nullptr;
        e->clientPeriodEvent = nullptr;
    }
    // Polls the event: the zero timeout makes the wait return at once, with a status other than
    // STATUS_SUCCESS if nothing was signalled. A true result also consumes the signal.
    bool periodSignalled() {
        LARGE_INTEGER zero{};
        return KeWaitForSingleObject(&periodEvent, Executive, KernelMode, false, &zero) == STATUS_SUCCESS;
    }


    // Set by start() and borrowed from the driver. Tests write to it directly where a state is
    // hard to reach through requests.
    DEVEXT* e = nullptr;
    FILE_OBJECT* file = nullptr;
    FILE_OBJECT* second = nullptr;
    // The extension holds the addresses of block and periodEvent while the fake client is mapped,
    // so both live in the fixture rather than in a test's local variables.
    ZKUSB_STATUS_BLOCK block{};
    KEVENT periodEvent{};
};

// Each case takes a valid record, breaks or stretches it in one place and sends it with the length
// of the version under test. The same value can be wrong in one version and right in another:
// 0x90000000 as an offset fails in version 2 and passes in version 3.
TEST_F(Handlers, StreamParameterLimitsByVersion) {
    start();
    struct Case {
        const char* what;
        ULONG length;
        // The lambdas capture nothing, so they convert to a plain function pointer and the table
        // can stay a constant array.
        void (*change)(ZKUSB_STREAM_PARAMS&);
        NTSTATUS status;
    };
    const Case cases[] = {
        {"offset flags in version 2", kStreamParamsSizeV2, [](auto& p) { p.InBufferOperationOffset = 0x90000000; },
         STATUS_INVALID_PARAMETER},
        {"offset flags in version 3", kStreamParamsSizeV3, [](auto& p) { p.InBufferOperationOffset = 0x90000000; },
         STATUS_SUCCESS},
        {"offset flags in version 4", kStreamParamsSizeV4, [](auto& p) { p.OutBufferOperationOffset = 0xB0000200; },
         STATUS_SUCCESS},
        {"count above 512 under the flags", kStreamParamsSizeV4,
         [](auto& p) { p.InBufferOperationOffset = 0x90000201; }, STATUS_INVALID_PARAMETER},
        {"one request", kStreamParamsSizeV1, [](auto& p) { p.MaxIrpNumber = 1; }, STATUS_INVALID_PARAMETER},
        {"nine requests", kStreamParamsSizeV1, [](auto& p) { p.MaxIrpNumber = 9; }, STATUS_INVALID_PARAMETER},
        {"two requests", kStreamParamsSizeV1, [](auto& p) { p.MaxIrpNumber = 2; }, STATUS_SUCCESS},
        {"eight requests", kStreamParamsSizeV1, [](auto& p) { p.MaxIrpNumber = 8; }, STATUS_SUCCESS},
        {"first packet latency 1025", kStreamParamsSizeV1, [](auto& p) { p.FirstPacketLatency = 1025; },
         STATUS_INVALID_PARAMETER},
        {"nine frames per request", kStreamParamsSizeV1, [](auto& p) { p.ClassicFramesPerIrp = 9; },
         STATUS_INVALID_PARAMETER},
        {"pre-send 1001", kStreamParamsSizeV1, [](auto& p) { p.PreSendFrames = 1001; }, STATUS_INVALID_PARAMETER},
        {"output delay 17", kStreamParamsSizeV1, [](auto& p) { p.OutputFrameDelay = 17; }, STATUS_INVALID_PARAMETER},
        {"hub offset 513", kStreamParamsSizeV2, [](auto& p) { p.OutHubOffset = 513; }, STATUS_INVALID_PARAMETER},
        {"priority 32", kStreamParamsSizeV3, [](auto& p) { p.BufferThreadPriority = 32; }, STATUS_INVALID_PARAMETER},
        {"bulk period 80001", kStreamParamsSizeV3, [](auto& p) { p.BulkRequestPeriod = 80001; },
         STATUS_INVALID_PARAMETER},
        {"every limit itself", kStreamParamsSizeV4,
         [](auto& p) {
             // These are the largest accepted values. The cases above send one more for the same
             // fields, such as 1025 against 1024 here, which pins each limit from both sides.
             p.FirstPacketLatency = 1024;
             p.ClassicFramesPerIrp = 8;
             p.PreSendFrames = 1000;
             p.OutputFrameDelay = 16;
             // The four top bits are flags and the rest is the count: 0x200 is 512, the limit. The
             // refused 0x90000201 above has a count of 0x201, which is 513.
             p.InBufferOperationOffset = 0xF0000200;
             p.InHubOffset = 512;
             p.OutBufferOperationOffset = 512;
             p.OutHubOffset = 512;
             p.BufferThreadPriority = 31;
             p.BulkRequestPeriod = 80000;
         },
         STATUS_SUCCESS},
        {"version 2 offsets at their limit", kStreamParamsSizeV2,
         [](auto& p) {
             // In version 2 the top bits are not split off as flags, so the limit of 512 applies
             // to the plain number.
             p.InBufferOperationOffset = 512;
             p.OutBufferOperationOffset = 512;
         },
         STATUS_SUCCESS},
        // Fields past the sent length are not checked.
        {"priority 32 in version 2", kStreamParamsSizeV2, [](auto& p) { p.BufferThreadPriority = 32; },
         STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        ZKUSB_STREAM_PARAMS p = validParams();
        c.change(p);
        // Taken anew for each case, because the accepted records before it have changed what the
        // driver stores.
        const ZKUSB_STREAM_PARAMS before = e->streamParams;
        EXPECT_EQ(sendParams(p, c.length), c.status) << c.what;
        if (c.status != STATUS_SUCCESS) {
            // A refused record must leave the stored parameters as they were, byte for byte. A
            // handler that copied first and checked afterwards would return the right status and
            // still fail here.
            EXPECT_EQ(std::memcmp(&before, &e->streamParams, sizeof before), 0) << c.what;
        }
    }
}

// Lengths between two versions count as the older one. The newer fields are then not taken from
// the request, except that ClassicFramesPerIrp2 is filled from ClassicFramesPerIrp, so 6 arrives
// in both.
TEST_F(Handlers, OldVersionsCopyTheFramesPerRequestAndOnlyTheirFields) {
    start();
    ZKUSB_STREAM_PARAMS p = validParams();
    p.ClassicFramesPerIrp = 6;
    p.InBufferOperationOffset = 0x90000000;  // byte 28: beyond a 30-byte record
    // Bytes 28 and 29 of this field lie inside the 30 bytes sent, but a field that is cut short
    // must not be taken even in part.
    const ULONG offsetBefore = e->streamParams.InBufferOperationOffset;
    // A 30-byte record is a version 1 record.
    ASSERT_EQ(sendParams(p, 30), STATUS_SUCCESS);
    EXPECT_EQ(e->streamParams.ClassicFramesPerIrp, 6u);
    EXPECT_EQ(e->streamParams.ClassicFramesPerIrp2, 6u);
    EXPECT_EQ(e->streamParams.PreSendFrames, 100u);
    EXPECT_EQ(e->streamParams.InBufferOperationOffset, offsetBefore);

    // Shorter than a version 1 record: nothing happens, and it is no error.
    p.ClassicFramesPerIrp = 3;
    const ULONG before = configurations();
    // The status alone cannot show that the record was ignored. The stored 6 not turning into 3
    // and the unchanged configuration count do.
    EXPECT_EQ(sendParams(p, 23), STATUS_SUCCESS);
    EXPECT_EQ(e->streamParams.ClassicFramesPerIrp, 6u);
    EXPECT_EQ(configurations(), before);
}

// A request is compared with what is stored, and only a difference leads to a new configuration.
TEST_F(Handlers, TheStoredParametersAgainChangeNothing) {
    start();
    ZKUSB_STREAM_PARAMS p = validParams();
    p.LatencyMode = kLatencyModeStandard;
    p.PeriodFrames = 64;
    ASSERT_EQ(sendParams(p, kStreamParamsSizeV4), STATUS_SUCCESS);
    const ULONG after = configurations();
    // Shows that the first request did configure the device, so that the unchanged count below
    // means something.
    EXPECT_GT(after, 0u);
    // The same record, and a version 1 record with the values stored.
    EXPECT_EQ(sendParams(p, kStreamParamsSizeV4), STATUS_SUCCESS);
    // The driver's stored record is sent back here, which can differ from p because the latency
    // mode puts preset values over some of the fields.
    EXPECT_EQ(sendParams(e->streamParams, kStreamParamsSizeV1), STATUS_SUCCESS);
    EXPECT_EQ(configurations(), after);
    // One changed field reconfigures.
    p.PreSendFrames = 101;
    EXPECT_EQ(sendParams(p, kStreamParamsSizeV4), STATUS_SUCCESS);
    // One changed field costs exactly one configuration, not one for each stage of the handling.
    EXPECT_EQ(configurations(), after + 1);
}

// With a latency mode set, the buffer fields come from a preset row chosen by mode and period, and
// the values the caller sent for them are replaced.
TEST_F(Handlers, LatencyModeAppliesTheBufferPreset) {
    start();
    ZKUSB_STREAM_PARAMS p = validParams();
    p.BufferFlags = 0xFFFFFFFF;  // only bits 22 and 23 survive
    p.LatencyMode = kLatencyModeStandard;
    p.PeriodFrames = 100;  // in no row: the final row
    ASSERT_EQ(sendParams(p, kStreamParamsSizeV4), STATUS_SUCCESS);
    // A reference into the extension, so the checks below read the driver's live state and not the
    // record that was sent.
    const ZKUSB_STREAM_PARAMS& s = e->streamParams;
    // Final row, group 2: {4, 4, 0xB0000007, 0x90000000, 0, 32}.
    EXPECT_EQ(s.ClassicFramesPerIrp, 4u);
    EXPECT_EQ(s.ClassicFramesPerIrp2, 4u);
    EXPECT_EQ(s.OutBufferOperationOffset, 0xB0000007u);
    EXPECT_EQ(s.InBufferOperationOffset, 0x90000000u);
    EXPECT_EQ(s.BulkPacketsPerIrp, 0u);
    EXPECT_EQ(s.OutBulkOperationOffset, 32u);
    // The caller's 0xFFFFFFFF is cut down to bits 22 and 23, which is 0xC00000, and joined with
    // the preset's 0x14434F. The result is 0xD4434F.
    EXPECT_EQ(s.BufferFlags, 0x14434Fu | 0xC00000u);
    EXPECT_EQ(s.LatencyMode, 2u);
    // The period stays as requested although no row has it: falling back to the final row picks
    // the buffer values but does not rewrite the period.
    EXPECT_EQ(s.PeriodFrames, 100u);
}

TEST_F(Handlers, LowLatencyModeWithACaptureStatusEndpointTakesTheAlternativeSet) {
    start(sim::DeviceConfig::withCaptureStatus());
    ZKUSB_STREAM_PARAMS p = validParams();
    // Bit 22 is passed through, while bit 0 is dropped by the mask. Bit 0 is set in the result all
    // the same, because the preset 0x1540EF contains it.
    p.BufferFlags = 0x400001;
    p.LatencyMode = kLatencyModeLow;
    p.PeriodFrames = 100;
    ASSERT_EQ(sendParams(p, kStreamParamsSizeV4), STATUS_SUCCESS);
    // 0x1540EF joined with the surviving 0x400000 gives 0x5540EF. The standard mode in the test
    // before it used 0x14434F instead.
    EXPECT_EQ(e->streamParams.BufferFlags, 0x1540EFu | 0x400000u);
    // Final row, group 0: {4, 4, 0xA0000003, 0x90000000, 0, 32}.
    EXPECT_EQ(e->streamParams.OutBufferOperationOffset, 0xA0000003u);
}

// Parameters and rate travel in one record whose total length tells where the rate lies. The test
// checks the 52-byte layout, the case where nothing changed, a longer record that falls back to
// this layout, and two refusals.
TEST_F(Handlers, ParametersAndRate) {
    start();
    struct Record {
        ZKUSB_STREAM_PARAMS params;
        ULONG rate;
        ULONG restart;
    };
    // A 52-byte record: version 2 parameters, the rate at offset 44.
    std::vector<uint8_t> in(52);
    ZKUSB_STREAM_PARAMS p = validParams();
    p.InHubOffset = 3;
    // The first 44 bytes are the version 2 part of the struct. The rate fills bytes 44 to 47 and
    // the restart value bytes 48 to 51, which makes 52.
    std::memcpy(in.data(), &p, 44);
    const ULONG rate = 96000, restart = 0;
    std::memcpy(in.data() + 44, &rate, 4);
    std::memcpy(in.data() + 48, &restart, 4);
    ASSERT_EQ(send(IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, in.data(), 52), STATUS_SUCCESS);
    // Checked in the driver's record and on the simulated device, since the driver could note a
    // rate that it never sent.
    EXPECT_EQ(e->deviceInfo->SampleRate, 96000u);
    EXPECT_EQ(dev().device.rate(), 96000u);
    EXPECT_EQ(e->streamParams.InHubOffset, 3u);
    // The version 2 record does not deliver this field, so it follows ClassicFramesPerIrp as it
    // does for version 1.
    EXPECT_EQ(e->streamParams.ClassicFramesPerIrp2, 4u);

    // Unchanged parameters and rate: nothing; a new rate alone reconfigures.
    const ULONG after = configurations();
    ASSERT_EQ(send(IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, in.data(), 52), STATUS_SUCCESS);
    EXPECT_EQ(configurations(), after);
    const ULONG rate2 = 44100;
    std::memcpy(in.data() + 44, &rate2, 4);
    // 60 bytes count as the 52-byte form.
    in.resize(60);
    // resize() added eight zero bytes after the first 52. The rate must still be read at offset
    // 44, where 44100 now stands, for the next check to hold.
    ASSERT_EQ(send(IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, in.data(), 60), STATUS_SUCCESS);
    EXPECT_EQ(e->deviceInfo->SampleRate, 44100u);

    // Too short to hold parameters and a rate, and here that is an error. The request without a
    // rate treats a record that is too short as a success without effect.
    EXPECT_EQ(send(IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, in.data(), 31), STATUS_INVALID_PARAMETER);
    p.MaxIrpNumber = 9;
    // Only the parameter bytes are replaced. The 44100 at offset 44 stays as it was, so the nine
    // requests are the reason for the refusal.
    std::memcpy(in.data(), &p, 44);
    EXPECT_EQ(send(IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, in.data(), 52), STATUS_INVALID_PARAMETER);
}

TEST_F(Handlers, SampleRateAndTheMappedClientsStatusBlock) {
    start();
    ULONG rate = 96000;
    // Two bytes cannot hold the four-byte rate, so the request must fail on its length before the
    // value is used.
    EXPECT_EQ(send(IOCTL_ZKUSB_SET_SAMPLE_RATE, &rate, 2), STATUS_INVALID_PARAMETER);
    mapFakeClient();
    // The block must agree with the driver about the clock source beforehand, so that a rate
    // change is not reported together with a clock change.
    block.ClockValue = e->currentClockSource;
    ASSERT_EQ(send(IOCTL_ZKUSB_SET_SAMPLE_RATE, &rate, 4), STATUS_SUCCESS);
    EXPECT_EQ(e->deviceInfo->SampleRate, 96000u);
    // The driver derives this from the new rate, so it shows that the dependent fields were
    // updated along with SampleRate.
    EXPECT_EQ(e->deviceInfo->FramesPerPacket, 12u);  // 96000 / 8000
    EXPECT_EQ(block.SampleRate, 96000u);
    // A new rate: rate changed and reset request, not clock changed.
    EXPECT_EQ(block.Flags, kFlagRateChanged | kFlagResetRequest);
    // This also uses up the signal, so that the check after the reset can only see the signal the
    // reset gives.
    EXPECT_TRUE(periodSignalled());

    // Reset with a mapped client only raises the reset request.
    block.Flags = 0;
    const ULONG before = configurations();
    EXPECT_EQ(send(IOCTL_ZKUSB_RESET, nullptr, 0), STATUS_SUCCESS);
    EXPECT_EQ(block.Flags, kFlagResetRequest);
    EXPECT_TRUE(periodSignalled());
    // Without an engine the reset reconfigures first.
    EXPECT_EQ(configurations(), before + 1);
}

// The claim belongs to the file object, not to the caller. It ends when that handle is closed, and
// a waiting handle has to ask again.
TEST_F(Handlers, ASecondClaimWaitsForTheOwnerToClose) {
    start();
    second = openControl();
    EXPECT_EQ(send(IOCTL_ZKUSB_CLAIM_PLYX, nullptr, 0), STATUS_SUCCESS);
    EXPECT_EQ(e->lowLatencyOwner, file);
    EXPECT_EQ(send(IOCTL_ZKUSB_CLAIM_PLYX, nullptr, 0, nullptr, 0, nullptr, second), STATUS_ACCESS_DENIED);
    // The owner itself is refused too: a claim is not counted and cannot be repeated.
    EXPECT_EQ(send(IOCTL_ZKUSB_CLAIM_PLYX, nullptr, 0), STATUS_ACCESS_DENIED);
    close(file);
    // Keeps TearDown() from closing the handle again. From here on send() has to be given second.
    file = nullptr;
    EXPECT_EQ(send(IOCTL_ZKUSB_CLAIM_PLYX, nullptr, 0, nullptr, 0, nullptr, second), STATUS_SUCCESS);
}

// The table has one 12-byte row for each rate in the device's latency profile. The test sends two
// records that differ in one flag and looks at the difference, so that the other parts of the
// latency need not be known.
TEST_F(Handlers, LatencyTableRowsFollowTheProfile) {
    start();
    const devices::LatencyProfile* profile = e->latencyProfile;
    ASSERT_NE(profile, nullptr);
    const ULONG size = profile->rowCount * 12;
    ULONG_PTR returned = 0;
    // Without any buffers the call is a size query: it reports the needed bytes with
    // STATUS_BUFFER_OVERFLOW. A real buffer that is one byte short gets STATUS_BUFFER_TOO_SMALL
    // instead.
    EXPECT_EQ(send(IOCTL_ZKUSB_GET_LATENCY_TABLE, nullptr, 0, nullptr, 0, &returned), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(returned, size);
    std::vector<ZKUSB_LATENCY_ENTRY> a(profile->rowCount), b(profile->rowCount);
    EXPECT_EQ(send(IOCTL_ZKUSB_GET_LATENCY_TABLE, nullptr, 0, a.data(), size - 1), STATUS_BUFFER_TOO_SMALL);

    // The high-speed device: 8 packets per millisecond and ClassicFramesPerIrp2 frames per
    // request. Mode 2 takes neither profile nor hub values, so with bit 31 the input transfer
    // part is rate x (4 x 8 + 0) / (8 x 1000) = rate x 4 / 1000, and without it 0.
    ZKUSB_STREAM_PARAMS with = validParams();
    with.ClassicFramesPerIrp2 = 4;
    with.InBufferOperationOffset = 0xA0000000;
    ZKUSB_STREAM_PARAMS without = with;
    // Differs from the other record in bit 31 alone: 0xA0000000 without that bit is 0x20000000.
    without.InBufferOperationOffset = 0x20000000;
    std::vector<uint8_t> in(kStreamParamsSizeV4);
    std::memcpy(in.data(), &with, sizeof with);
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_LATENCY_TABLE, in.data(), kStreamParamsSizeV4, a.data(), size, &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(returned, size);
    std::memcpy(in.data(), &without, sizeof without);
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_LATENCY_TABLE, in.data(), kStreamParamsSizeV4, b.data(), size), STATUS_SUCCESS);
    bool saw44100 = false;
    for (ULONG i = 0; i < profile->rowCount; ++i) {
        EXPECT_EQ(a[i].Rate, profile->rows[i].rate);
        // What the two input latencies have in common cancels out and leaves the transfer part. At
        // 44100 that is 176400 / 1000, cut down to 176.
        EXPECT_EQ(a[i].InputLatency - b[i].InputLatency, a[i].Rate * 4 / 1000) << a[i].Rate;
        // The flag belongs to the input, so the output column must not move with it.
        EXPECT_EQ(a[i].OutputLatency, b[i].OutputLatency);
        if (a[i].Rate == 44100) {
            saw44100 = true;
            EXPECT_EQ(a[i].InputLatency - b[i].InputLatency, 176u);
        }
    }
    // Without this the check against the literal 176 would be skipped unnoticed if the profile had
    // no row for 44100.
    EXPECT_TRUE(saw44100);

    // A record that fails its limits is ignored: the stored parameters are used.
    std::vector<ZKUSB_LATENCY_ENTRY> stored(profile->rowCount), refused(profile->rowCount);
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_LATENCY_TABLE, nullptr, 0, stored.data(), size), STATUS_SUCCESS);
    with.MaxIrpNumber = 9;
    std::memcpy(in.data(), &with, sizeof with);
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_LATENCY_TABLE, in.data(), kStreamParamsSizeV4, refused.data(), size),
              STATUS_SUCCESS);
    EXPECT_EQ(std::memcmp(stored.data(), refused.data(), size), 0);
    // So is a valid record one byte short of the version 4 length.
    with.MaxIrpNumber = 4;
    std::memcpy(in.data(), &with, sizeof with);
    // The set request takes a shortened record as an older version. This query does not: anything
    // short of version 4 is dropped as a whole, and the request still succeeds.
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_LATENCY_TABLE, in.data(), kStreamParamsSizeV4 - 1, refused.data(), size),
              STATUS_SUCCESS);
    EXPECT_EQ(std::memcmp(stored.data(), refused.data(), size), 0);
}

// The list is a four-byte count followed by 80-byte entries, inputs before outputs. Index starts
// again at 0 for the outputs, so an entry is identified by Index and IsInput together.
TEST_F(Handlers, ChannelListOfTwoInputsAndTwoOutputs) {
    sim::DeviceConfig c;
    c.captureChannels = 2;
    c.playbackChannels = 2;
    c.inputNames = {"Mic", "Line"};
    c.outputNames = {"Main L", "Main R"};
    start(c);
    ULONG_PTR returned = 0;
    EXPECT_EQ(send(IOCTL_ZKUSB_GET_CHANNEL_LIST, nullptr, 0, nullptr, 0, &returned), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(returned, 324u);  // 4 + 4 x 80
    // Larger than the 324 bytes needed and filled with a pattern, so that the check of byte 324 at
    // the end shows that nothing was written past the list.
    std::vector<uint8_t> out(400, 0xAB);
    EXPECT_EQ(send(IOCTL_ZKUSB_GET_CHANNEL_LIST, nullptr, 0, out.data(), 323), STATUS_BUFFER_TOO_SMALL);
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_CHANNEL_LIST, nullptr, 0, out.data(), 400, &returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, 324u);
    ULONG n = 0;
    std::memcpy(&n, out.data(), 4);
    EXPECT_EQ(n, 4u);
    const struct {
        ULONG index, input;
        std::u16string name;
    } expected[] = {{0, 1, u"Mic"}, {1, 1, u"Line"}, {0, 0, u"Main L"}, {1, 0, u"Main R"}};
    for (int i = 0; i < 4; ++i) {
        ZKUSB_CHANNEL_ENTRY entry;
        // Copied out because the entries lie in a plain byte buffer. Entry 2, the first output,
        // starts at 4 + 80 x 2 = 164.
        std::memcpy(&entry, out.data() + 4 + 80 * i, sizeof entry);
        EXPECT_EQ(entry.Index, expected[i].index) << i;
        EXPECT_EQ(entry.IsInput, expected[i].input) << i;
        EXPECT_EQ(entry.Reserved, 0u) << i;
        // The string is built up to the first zero character, so this also relies on the driver
        // ending each name with one.
        EXPECT_EQ(std::u16string(entry.Name), expected[i].name) << i;
    }
    EXPECT_EQ(out[324], 0xAB);
}

// The input named "NA" is the hidden one here, and the entries after it move up.
TEST_F(Handlers, HiddenChannelsAreLeftOutOfTheList) {
    sim::DeviceConfig c;
    c.inputNames = {"In 1", "NA", "In 3", "In 4"};
    start(c);
    // Room for seven entries is enough once the hidden input is left out. With the layout above
    // that is 4 + 7 x 80 = 564 bytes.
    std::vector<uint8_t> out(channelListSize(7));
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_CHANNEL_LIST, nullptr, 0, out.data(), ULONG(out.size())), STATUS_SUCCESS);
    ZKUSB_CHANNEL_ENTRY entry;
    std::memcpy(&entry, out.data() + 4 + 80 * 1, sizeof entry);
    // Indices are given after hiding. "In 3" is at position 2 on the device, counted from zero,
    // and is listed with index 1.
    EXPECT_EQ(entry.Index, 1u);
    EXPECT_EQ(std::u16string(entry.Name), u"In 3");

    // A channel the device cannot name takes the device's name.
    dev().device.stallRequest(sim::kTypeVendor, devices::kVrChannelName);
    // A stalled name request must not fail the list as a whole. The first entry shows the
    // substitute name.
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_CHANNEL_LIST, nullptr, 0, out.data(), ULONG(out.size())), STATUS_SUCCESS);
    std::memcpy(&entry, out.data() + 4, sizeof entry);
    EXPECT_EQ(std::u16string(entry.Name), u"Teskar XH-LN4");
}

// Splits a clock source list into its entries. How many come back depends on the buffer's size and
// not on the count in it, so callers check count themselves. out must hold at least the four count
// bytes, or the subtraction would wrap around. A list of 172 bytes gives (172 - 4) / 84 = 2
// entries.
std::vector<ZKUSB_CLOCK_SOURCE_ENTRY> clockEntries(const std::vector<uint8_t>& out, ULONG* count) {
    std::memcpy(count, out.data(), 4);
    std::vector<ZKUSB_CLOCK_SOURCE_ENTRY> entries((out.size() - 4) / 84);
    for (size_t i = 0; i < entries.size(); ++i) std::memcpy(&entries[i], out.data() + 4 + 84 * i, 84);
    return entries;
}

// A size query that carries an input has a system buffer behind it: the size may not come
// back as a warning's byte count, which would be copied into the zero-length output.
TEST_F(Handlers, ListSizeQueriesWithAnInputCopyNothingBack) {
    start();
    // The input is a valid parameter record, so the zero-length output is what the refusal is
    // about.
    std::vector<uint8_t> in(kStreamParamsSizeV4);
    const ZKUSB_STREAM_PARAMS params = validParams();
    std::memcpy(in.data(), &params, sizeof params);
    for (ULONG code : {IOCTL_ZKUSB_GET_LATENCY_TABLE, IOCTL_ZKUSB_GET_CHANNEL_LIST, IOCTL_ZKUSB_GET_CLOCK_SOURCES}) {
        SCOPED_TRACE(code);
        std::vector<uint8_t> out(16, 0xAB);
        // A start value other than zero, so that the zero expected below must have been written by
        // the request.
        ULONG_PTR returned = 99;
        // STATUS_BUFFER_TOO_SMALL is an error, and buffered requests copy nothing back for errors.
        // STATUS_BUFFER_OVERFLOW is a warning, for which the reported number of bytes would be
        // copied.
        EXPECT_EQ(send(code, in.data(), ULONG(in.size()), out.data(), 0, &returned), STATUS_BUFFER_TOO_SMALL);
        EXPECT_EQ(returned, 0u);
        EXPECT_EQ(out, std::vector<uint8_t>(16, 0xAB));
        // Without the input the size still comes back.
        EXPECT_EQ(send(code, nullptr, 0, nullptr, 0, &returned), STATUS_BUFFER_OVERFLOW);
        EXPECT_GT(returned, 0u);
    }
}

// Lists the two sources, refuses bad selections, then selects the external one and lists again.
// The selection must show up on the device, in the extension and in the new list.
TEST_F(Handlers, ClockSourcesAndTheirSelection) {
    start();
    ULONG_PTR returned = 0;
    EXPECT_EQ(send(IOCTL_ZKUSB_GET_CLOCK_SOURCES, nullptr, 0, nullptr, 0, &returned), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(returned, 4u + 2 * 84);
    std::vector<uint8_t> out(4 + 2 * 84);
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_CLOCK_SOURCES, nullptr, 0, out.data(), ULONG(out.size())), STATUS_SUCCESS);
    ULONG count = 0;
    auto entries = clockEntries(out, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::u16string(entries[0].Name), u"Internal");
    EXPECT_EQ(std::u16string(entries[1].Name), u"External");
    // Source 0 is the current one after start(), which makes the later selection of source 1 a
    // real change.
    EXPECT_EQ(entries[0].Selected, 1u);
    EXPECT_EQ(entries[1].Selected, 0u);
    EXPECT_EQ(entries[1].Index, 1u);

    // Through the clock selector.
    const ULONG one = 1, two = 2, far = 0x7FFF;
    EXPECT_EQ(send(IOCTL_ZKUSB_SELECT_CLOCK_SOURCE, &one, 2), STATUS_INVALID_PARAMETER);
    // With two sources the valid indices are 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(send(IOCTL_ZKUSB_SELECT_CLOCK_SOURCE, &two, 4), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(send(IOCTL_ZKUSB_SELECT_CLOCK_SOURCE, &far, 4), STATUS_INVALID_PARAMETER);
    ASSERT_EQ(send(IOCTL_ZKUSB_SELECT_CLOCK_SOURCE, &one, 4), STATUS_SUCCESS);
    EXPECT_EQ(dev().device.currentClock(), 1u);
    EXPECT_EQ(e->currentClockSource, 1u);
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_CLOCK_SOURCES, nullptr, 0, out.data(), ULONG(out.size())), STATUS_SUCCESS);
    entries = clockEntries(out, &count);
    EXPECT_EQ(entries[0].Selected, 0u);
    EXPECT_EQ(entries[1].Selected, 1u);
}

TEST_F(Handlers, AVersionOneDeviceSelectsItsClockWithTheVendorRequest) {
    start(sim::DeviceConfig::uac1FullSpeed());
    const ULONG one = 1;
    ASSERT_EQ(send(IOCTL_ZKUSB_SELECT_CLOCK_SOURCE, &one, 4), STATUS_SUCCESS);
    EXPECT_EQ(dev().device.currentClock(), 1u);
    // Exactly one such request in the log shows which way the selection took. The device's current
    // clock alone would not tell.
    EXPECT_EQ(dev().log.controls(0x40, devices::kVrSelectClock).size(), 1u);
    // The device refusing index 0 still counts as done; another index's refusal is returned.
    dev().device.stallRequest(sim::kTypeVendor, devices::kVrSelectClock);
    const ULONG zero = 0;
    EXPECT_EQ(send(IOCTL_ZKUSB_SELECT_CLOCK_SOURCE, &zero, 4), STATUS_SUCCESS);
    // Only failure is asked for, since the status originates from the device's stall and its exact
    // value is not part of the rule.
    EXPECT_FALSE(NT_SUCCESS(send(IOCTL_ZKUSB_SELECT_CLOCK_SOURCE, &one, 4)));
}

TEST_F(Handlers, AVersionOneDeviceThatKeepsItsOwnRateFailsTheRateRequest) {
    // The device tells its rate with the rate request, and the configuration follows it:
    // another rate is refused, and the record holds what the device runs at.
    start(sim::DeviceConfig::uac1FullSpeed());
    // Switched on the device itself and not through the driver, as if done by hand. The driver has
    // to find out by itself.
    dev().device.selectClockSource(1);  // external, 48000 Hz
    // Lets simulated time pass so that the driver can notice the new rate. The check after it
    // makes sure that it did before the refusals are tried.
    machine.runFor(2500);
    ASSERT_EQ(e->deviceInfo->SampleRate, 48000u);
    ULONG rate = 44100;
    EXPECT_EQ(send(IOCTL_ZKUSB_SET_SAMPLE_RATE, &rate, 4), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(e->deviceInfo->SampleRate, 48000u);
    EXPECT_EQ(dev().device.rate(), 48000u);
    // The parameters are the stored ones, so the rate is the one thing this request tries to
    // change, and its refusal must come from there.
    ZKUSB_STREAM_PARAMS_RATE withRate{e->streamParams, 44100, 0};
    std::vector<uint8_t> in(reinterpret_cast<uint8_t*>(&withRate), reinterpret_cast<uint8_t*>(&withRate + 1));
    EXPECT_EQ(send(IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, in.data(), ULONG(in.size())), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(e->deviceInfo->SampleRate, 48000u);
    // The rate it runs at is taken.
    rate = 48000;
    EXPECT_EQ(send(IOCTL_ZKUSB_SET_SAMPLE_RATE, &rate, 4), STATUS_SUCCESS);
}

// Expects the same two names as from the clock selector, so callers need not know which kind of
// device is connected.
TEST_F(Handlers, AVersionOneDeviceNamesItsClocksWithTheVendorRequest) {
    start(sim::DeviceConfig::uac1FullSpeed());
    std::vector<uint8_t> out(4 + 2 * 84);
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_CLOCK_SOURCES, nullptr, 0, out.data(), ULONG(out.size())), STATUS_SUCCESS);
    ULONG count = 0;
    const auto entries = clockEntries(out, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::u16string(entries[0].Name), u"Internal");
    EXPECT_EQ(std::u16string(entries[1].Name), u"External");
}

TEST_F(Handlers, AClockListWithoutNamesIsOneInternalSource) {
    sim::DeviceConfig c = sim::DeviceConfig::uac1FullSpeed();
    // Takes away one capability and leaves the device's other vendor requests as they were.
    c.vendorRequests &= ~devices::vendorRequestBit(devices::kVrClockName);
    start(c);
    // Filled with a pattern so that the reserved field reading zero below proves that the driver
    // cleared it. The size is exact for one entry: 4 + 84 = 88.
    std::vector<uint8_t> out(4 + 84, 0xAB);
    ULONG_PTR returned = 0;
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_CLOCK_SOURCES, nullptr, 0, out.data(), ULONG(out.size()), &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(returned, 88u);
    ULONG count = 0;
    const auto entries = clockEntries(out, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(entries[0].Index, 0u);
    EXPECT_EQ(entries[0].Selected, 1u);
    const uint64_t reserved = entries[0].Reserved4;  // packed: read by value
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(std::u16string(entries[0].Name), u"Internal");
}

// Capability 3 allows modes 0 and 3. The test covers a refused mode, an allowed mode sent too
// short, the current mode, and a real switch.
TEST_F(Handlers, FormatModesFollowTheCapability) {
    sim::DeviceConfig c;
    c.formatCapability = 3;
    start(c);
    ASSERT_EQ(e->formatCapability, 3u);
    const ULONG pcm = 0, single = 1, native = 3, separate = 256;
    const ULONG before = configurations();
    EXPECT_EQ(send(IOCTL_ZKUSB_SET_FORMAT_MODE, &single, 4), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(send(IOCTL_ZKUSB_SET_FORMAT_MODE, &separate, 4), STATUS_INVALID_PARAMETER);
    // The mode itself would be allowed, so the missing fourth byte is what is refused.
    EXPECT_EQ(send(IOCTL_ZKUSB_SET_FORMAT_MODE, &native, 3), STATUS_INVALID_PARAMETER);
    // The current mode: nothing to do.
    EXPECT_EQ(send(IOCTL_ZKUSB_SET_FORMAT_MODE, &pcm, 4), STATUS_SUCCESS);
    EXPECT_EQ(configurations(), before);
    ASSERT_EQ(send(IOCTL_ZKUSB_SET_FORMAT_MODE, &native, 4), STATUS_SUCCESS);
    // A switch is complete when the driver's mode, the device's mode and the sample type all
    // agree.
    EXPECT_EQ(e->currentFormatMode, 3u);
    EXPECT_EQ(dev().device.formatMode(), 3u);
    EXPECT_EQ(e->deviceInfo->SampleType, kSampleTypeDsd);
}

TEST_F(Handlers, AcceptedFormatModesByCapability) {
    start();
    // Up to 2: any mode not above it; 3: modes 0 and 3; 256: modes 0 and 256; other values
    // every mode.
    struct Case {
        ULONG capability;
        std::vector<ULONG> accepted, refused;
    };
    // In the last row, capability 7 follows none of the special rules, so even mode 5 gets
    // through. Capability 2 is a plain upper limit: 1 and 2 pass, 3 does not.
    const Case cases[] = {{0, {}, {1, 3, 256}},
                          {2, {1, 2}, {3, 256}},
                          {3, {3}, {1, 2, 256}},
                          {256, {256}, {1, 2, 3}},
                          {7, {1, 5, 256}, {}}};
    for (const Case& c : cases) {
        for (ULONG mode : c.refused) {
            // Written straight into the extension and set again before each request, so that a
            // configuration run in between cannot change which rule is being tested.
            e->formatCapability = c.capability;
            EXPECT_EQ(send(IOCTL_ZKUSB_SET_FORMAT_MODE, &mode, 4), STATUS_INVALID_PARAMETER)
                << c.capability << " " << mode;
        }
        for (ULONG mode : c.accepted) {
            e->formatCapability = c.capability;
            // Back to mode 0, so that each accepted mode is a real change and not answered as the
            // mode already set.
            e->currentFormatMode = 0;
            // This tests the capability check alone. The simulated device was not set up for these
            // modes, so a later step may fail with another status.
            EXPECT_NE(send(IOCTL_ZKUSB_SET_FORMAT_MODE, &mode, 4), STATUS_INVALID_PARAMETER)
                << c.capability << " " << mode;
        }
    }
}

// Goes through the status record first and the single device value after it. The record works on
// the driver's running sums, while the single query can ask either the device or those sums.
TEST_F(Handlers, StatusAndDeviceValues) {
    start();
    dev().device.setDeviceValue(1, 7);
    std::vector<uint8_t> out(400, 0);
    ULONG_PTR returned = 0;
    EXPECT_EQ(send(IOCTL_ZKUSB_GET_STATUS, nullptr, 0, out.data(), 335), STATUS_BUFFER_TOO_SMALL);
    // Values planted in the extension, to be found again in the record's fields.
    e->errorFlags = 0x10;
    e->counters[5] = 9;
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_STATUS, nullptr, 0, out.data(), 400, &returned), STATUS_SUCCESS);
    // The record's own size is reported, not the 400 bytes offered.
    EXPECT_EQ(returned, 336u);
    ZKUSB_STATUS s;
    std::memcpy(&s, out.data(), sizeof s);
    // No engine: its fields keep the fill.
    EXPECT_EQ(s.EngineMicroseconds, -1);
    EXPECT_EQ(s.InputFrames, -1);
    EXPECT_EQ(s.ErrorFlags, 0x10u);
    EXPECT_EQ(s.DeviceValueState, 0);
    EXPECT_EQ(s.DeviceValueSums[0], 0u);
    EXPECT_EQ(s.Counters[5], 9u);
    // Byte 272 + 63 = 335 is the last one of the record. It shows that the 0xFF fill reaches the
    // end; the same fill reads as -1 in the engine fields above.
    EXPECT_EQ(s.Unused272[63], 0xFF);
    // Without a running engine a reported value is not summed.
    machine.runFor(1000);
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_STATUS, nullptr, 0, out.data(), 400), STATUS_SUCCESS);
    std::memcpy(&s, out.data(), sizeof s);
    EXPECT_EQ(s.DeviceValueSums[1], 0u);
    // Offset 68 carries the running sum of device value 0.
    e->config->deviceValueSums[0] = 5;
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_STATUS, nullptr, 0, out.data(), 400), STATUS_SUCCESS);
    std::memcpy(&s, out.data(), sizeof s);
    // One sum appears in two places of the record, so both must follow it.
    EXPECT_EQ(s.DeviceValueState, 5);
    EXPECT_EQ(s.DeviceValueSums[0], 5u);
    // Takes the planted sum back before the queries below.
    e->config->deviceValueSums[0] = 0;

    // One, one and two bytes give the four-byte query without padding, so the struct can be sent
    // as it is.
    struct Query {
        uint8_t fromDevice, reserved;
        uint16_t index;
    };
    LONG value = 0;
    // Asks the device for value 1 and gets the 7 set at the start, although the running sum for it
    // is still 0.
    Query q{1, 0, 1};
    ASSERT_EQ(send(IOCTL_ZKUSB_READ_DEVICE_VALUE, &q, 4, &value, 4, &returned), STATUS_SUCCESS);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(send(IOCTL_ZKUSB_READ_DEVICE_VALUE, &q, 4, &value, 3), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(send(IOCTL_ZKUSB_READ_DEVICE_VALUE, &q, 3, &value, 4), STATUS_INVALID_PARAMETER);
    // Index 16 goes to the device, which refuses it; the cache refuses it itself.
    const size_t asked = dev().log.controls(0xC0, devices::kVrDeviceValue).size();
    q.index = 16;
    EXPECT_FALSE(NT_SUCCESS(send(IOCTL_ZKUSB_READ_DEVICE_VALUE, &q, 4, &value, 4)));
    // One more logged request shows that the driver passed index 16 on and that the refusal came
    // from the device.
    EXPECT_EQ(dev().log.controls(0xC0, devices::kVrDeviceValue).size(), asked + 1);
    q.fromDevice = 0;
    EXPECT_EQ(send(IOCTL_ZKUSB_READ_DEVICE_VALUE, &q, 4, &value, 4), STATUS_INVALID_PARAMETER);
    // The cache answers the running sum.
    e->config->deviceValueSums[2] = 11;
    q.index = 2;
    ASSERT_EQ(send(IOCTL_ZKUSB_READ_DEVICE_VALUE, &q, 4, &value, 4), STATUS_SUCCESS);
    EXPECT_EQ(value, 11);
}

// A device that reports no values at all is answered with -1 and a success status. Callers tell it
// from a real value by the -1 and not by an error.
TEST_F(Handlers, ADeviceWithoutDeviceValuesAnswersMinusOne) {
    sim::DeviceConfig c;
    c.deviceValueMask = 0;
    start(c);
    std::vector<uint8_t> out(336);
    ASSERT_EQ(send(IOCTL_ZKUSB_GET_STATUS, nullptr, 0, out.data(), 336), STATUS_SUCCESS);
    ZKUSB_STATUS s;
    std::memcpy(&s, out.data(), sizeof s);
    EXPECT_EQ(s.DeviceValueState, -1);
    // The same -1, read through an unsigned field.
    EXPECT_EQ(s.DeviceValueSums[0], 0xFFFFFFFFu);
    LONG value = 0;
    // All zeros ask for value 0 from the running sums and not from the device.
    const uint8_t q[4] = {0, 0, 0, 0};
    ASSERT_EQ(send(IOCTL_ZKUSB_READ_DEVICE_VALUE, q, 4, &value, 4), STATUS_SUCCESS);
    EXPECT_EQ(value, -1);
}

// Every code with inputs and outputs of every awkward length and content: short, between the
// record versions, huge, all ones, all zeros. Nothing may read or write past the buffers (the
// sanitizer build sees it), and the device still configures afterwards.
struct MalformedInputs : Handlers, ::testing::WithParamInterface<int> {
    // Turns the test parameter into a device. 0 is handled by the default branch and gives the
    // standard configuration.
    static sim::DeviceConfig variant(int n) {
        switch (n) {
        case 1: return sim::DeviceConfig::uac1FullSpeed();
        case 2: return sim::DeviceConfig::bulkAudio();
        case 3: return sim::DeviceConfig::withCaptureStatus();
        default: return {};
        }
    }
};

TEST_P(MalformedInputs, EveryCodeRefusesThemSafely) {
    start(variant(GetParam()));
    // What a good request gives before the probes, to compare with afterwards (a device that
    // answers the rate request keeps its own rate).
    const ULONG rate = 48000;
    const NTSTATUS set = send(IOCTL_ZKUSB_SET_SAMPLE_RATE, &rate, 4);
    const ULONG goodRate = e->deviceInfo->SampleRate;
    // Either the device took 48000 or the request failed because it kept its own rate. Another
    // combination would make the comparison at the end meaningless.
    ASSERT_EQ(set, goodRate == rate ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL);
    // The last two codes are plain numbers without a name here. They stand beside the named ones
    // so that the dispatch of other codes is probed as well.
    const ULONG codes[] = {IOCTL_ZKUSB_GET_DEVICE_INFO,   IOCTL_ZKUSB_SET_STREAM_PARAMS,
                           IOCTL_ZKUSB_SET_SAMPLE_RATE,   IOCTL_ZKUSB_GET_INTERFACE_VERSION,
                           IOCTL_ZKUSB_RESET,             IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE,
                           IOCTL_ZKUSB_GET_LATENCY_TABLE, IOCTL_ZKUSB_CLAIM_PLYX,
                           IOCTL_ZKUSB_GET_CHANNEL_LIST,  IOCTL_ZKUSB_GET_CLOCK_SOURCES,
                           IOCTL_ZKUSB_SELECT_CLOCK_SOURCE, IOCTL_ZKUSB_OPEN_PORT,
                           IOCTL_ZKUSB_CLOSE_PORT,        IOCTL_ZKUSB_READ_PORT,
                           IOCTL_ZKUSB_WRITE_PORT,        IOCTL_ZKUSB_SET_FORMAT_MODE,
                           IOCTL_ZKUSB_GET_STATUS,        IOCTL_ZKUSB_READ_DEVICE_VALUE,
                           0x222060,                      0x222000 | 0x3};
    // Many of these are pairs around a record length, such as 23 and 24 or 51 and 52, where a
    // wrong comparison would show. 4099 is longer than the records used here.
    const ULONG inLengths[] = {0, 1, 3, 4, 23, 24, 30, 31, 32, 43, 44, 51, 52, 59, 60, 67, 68, 83, 84, 91, 92, 335, 4099};
    const ULONG outLengths[] = {0, 1, 4, 87, 355, 723, 4099};
    // Every input length alone (the buffer is then exactly the input), and every output length
    // against no input, a 4-byte query and more input than any record.
    std::vector<std::pair<ULONG, ULONG>> sizes;
    for (const ULONG inLength : inLengths) sizes.emplace_back(inLength, 0);
    // The output length 0 is skipped because the loop before it has covered it. This adds 6 x 3 =
    // 18 pairs to the 23 from the input lengths, 41 in all.
    for (const ULONG outLength : outLengths)
        for (const ULONG inLength : {0u, 4u, 4099u})
            if (outLength != 0) sizes.emplace_back(inLength, outLength);
    const uint8_t fills[] = {0x00, 0xFF, 0x7F};
    // With 20 codes, 3 fills and 41 size pairs this sends 2460 requests to one device. State
    // builds up on the way, such as a claim, so later requests do not meet a fresh driver.
    for (const ULONG code : codes) {
        for (const uint8_t fill : fills) {
            for (const auto& [inLength, outLength] : sizes) {
                // Allocated at exactly the length sent, so that the sanitizer notices a read of
                // even one byte past the input.
                std::vector<uint8_t> in(inLength, fill);
                // Sixteen bytes more than the driver is told about, to catch a write past the
                // output in builds without the sanitizer too.
                std::vector<uint8_t> out(outLength + 16, 0xA5);
                ULONG_PTR returned = 0;
                const NTSTATUS st = send(code, inLength ? in.data() : nullptr, inLength,
                                         outLength ? out.data() : nullptr, outLength, &returned);
                SCOPED_TRACE(testing::Message() << std::hex << code << std::dec << " fill " << int(fill)
                                                << " in " << inLength << " out " << outLength);
                // The bytes past the output stay untouched; a success never claims more than fits.
                for (size_t i = outLength; i < out.size(); ++i) {
                    ASSERT_EQ(out[i], 0xA5);
                }
                // Only success is held to this. A size query reports more bytes than it was given
                // room for, but with STATUS_BUFFER_OVERFLOW, which NT_SUCCESS() does not count as
                // success.
                if (NT_SUCCESS(st)) {
                    EXPECT_LE(returned, outLength);
                }
            }
        }
    }
    // A record of version 4 rules but cut short counts as version 3, and a huge rate is only
    // a rate the device does not offer.
    ZKUSB_STREAM_PARAMS_RATE r{};
    r.Params = validParams();
    r.SampleRate = 0xFFFFFFFF;
    // The statuses of these requests are not looked at. What counts is that the driver still works
    // in the checks that follow.
    send(IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, &r, sizeof r);
    r.SampleRate = 0;
    send(IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, &r, sizeof r - 1);
    const ULONG hugeRate = 0xFFFFFFFF;
    send(IOCTL_ZKUSB_SET_SAMPLE_RATE, &hugeRate, 4);

    // Closing the handle gives up what the probes may have claimed through it, so the final
    // requests start from a new one.
    if (file) close(file);
    file = openControl();
    // Compared with the status from before the probes and not with STATUS_SUCCESS, because a
    // device that keeps its own rate refuses this request both times.
    EXPECT_EQ(send(IOCTL_ZKUSB_SET_SAMPLE_RATE, &rate, 4), set);
    EXPECT_EQ(e->deviceInfo->SampleRate, goodRate);
    std::vector<uint8_t> info(kDeviceInfoSizeV3);
    ULONG_PTR returned = 0;
    EXPECT_EQ(send(IOCTL_ZKUSB_GET_DEVICE_INFO, nullptr, 0, info.data(), kDeviceInfoSizeV3, &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(returned, kDeviceInfoSizeV3);
}

// The range leaves out its end, so the parameters are 0 to 3, one for each branch of variant().
INSTANTIATE_TEST_SUITE_P(Devices, MalformedInputs, ::testing::Range(0, 4));

}  // namespace
}  // namespace xh::driver::test
