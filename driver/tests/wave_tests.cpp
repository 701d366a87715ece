// The wave filter as the audio stack sees it: found by category, formats at the device's
// current rate, one stream per direction, rate changes and data through the simulated device.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "driver_records.h"
#include "stream_fixture.h"
#include "xh/ids.h"
#include "xhkernel/audiostack.h"

namespace xh::driver::test {
namespace {

// The links of a category that lead to a wave filter (the MIDI filters share some categories).
std::vector<std::u16string> waveLinks(const AudioStack& stack, const GUID& category) {
    std::vector<std::u16string> out;
    // The search matches "Wave" anywhere in the link, so it finds the plain name "Wave" as well as
    // names that carry a rate, such as "Wave0104048000".
    for (auto& l : stack.filters(category))
        if (l.find(u"Wave") != std::u16string::npos) out.push_back(l);
    return out;
}

// Tests open filters and pins through the helpers here, which record the handles in `files`.
// Filters are appended and pins are inserted at the front, so walking the list from the start
// closes pins before the filters they belong to.
struct Wave : StreamFixture {
    // deviceConfig() hands this to the simulated device. Derived fixtures change it in their
    // constructors, which GoogleTest runs before SetUp().
    ULONG initialRate = 96000;
    sim::DeviceConfig deviceConfig() override {
        sim::DeviceConfig c;
        c.initialRate = initialRate;
        return c;
    }
    // Closes whatever a test left open, also after an ASSERT ended it early. This comes before the
    // base TearDown, while the fixture's device and driver are still up.
    void TearDown() override {
        for (FILE_OBJECT* f : files) stack.close(f);
        files.clear();
        StreamFixture::TearDown();
    }
    // ASSERT_* needs a function returning void, so failures are recorded with EXPECT_* and
    // signalled by nullptr. Callers have to check the result before using it.
    FILE_OBJECT* openFilter() {
        const auto links = waveLinks(stack, KSCATEGORY_RENDER);
        EXPECT_EQ(links.size(), 1u);
        if (links.empty()) return nullptr;
        FILE_OBJECT* f = nullptr;
        EXPECT_EQ(stack.openFilter(links[0], &f), STATUS_SUCCESS);
        if (f) files.push_back(f);
        return f;
    }
    // Asks for a PCM format of the given rate and sample width. A refused open leaves `files`
    // unchanged, so tests can probe for errors without any cleanup.
    NTSTATUS openPin(FILE_OBJECT* filter, ULONG pin, ULONG rate, USHORT bits, FILE_OBJECT** out) {
        const auto f = pcm(rate, bits);
        NTSTATUS st = stack.openPin(filter, pin, &f.DataFormat, out);
        if (NT_SUCCESS(st)) files.insert(files.begin(), *out);  // pins close before their filter
        return st;
    }
    // The handle leaves `files` before it is closed; otherwise TearDown() would close it a second
    // time.
    void closePin(FILE_OBJECT* pin) {
        std::erase(files, pin);
        stack.close(pin);
    }
    AudioStack stack;
    std::vector<FILE_OBJECT*> files;
};

TEST_F(Wave, BothStreamingPinsOfferOnlyTheCurrentRate) {
    FILE_OBJECT* filter = openFilter();
    ASSERT_NE(filter, nullptr);
    // Every filter category carries the same single filter.
    for (const GUID& c : {KSCATEGORY_AUDIO, KSCATEGORY_CAPTURE, KSCATEGORY_TOPOLOGY})
        EXPECT_EQ(waveLinks(stack, c).size(), 1u);
    const KSDATARANGE_AUDIO any = clientRange();
    // The braces turn both pin constants into ULONG, since the list needs one common element type.
    for (ULONG pin : {ULONG{kPinCapture}, ULONG{kPinRender}}) {
        KSDATAFORMAT_WAVEFORMATEXTENSIBLE f{};
        ULONG_PTR returned = 0;
        ASSERT_EQ(stack.intersect(filter, pin, {&any.DataRange}, &f, sizeof f, &returned), STATUS_SUCCESS) << pin;
        // 104 bytes are the 64 of KSDATAFORMAT plus the 40 of WAVEFORMATEXTENSIBLE.
        EXPECT_EQ(returned, 104u);
        EXPECT_EQ(f.DataFormat.FormatSize, 104u);
        const WAVEFORMATEX& w = f.WaveFormatExt.Format;
        EXPECT_EQ(w.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(w.nSamplesPerSec, 96000u);
        // The default setting has 4-byte subslots: 24 bits; block 24 x 2 / 8 = 6, 96000 x 6 = 576000.
        EXPECT_EQ(w.wBitsPerSample, 24u);
        EXPECT_EQ(f.WaveFormatExt.wValidBitsPerSample, 24u);
        EXPECT_EQ(w.nBlockAlign, 6u);
        EXPECT_EQ(f.DataFormat.SampleSize, 6u);
        EXPECT_EQ(w.nAvgBytesPerSec, 576000u);
        // cbSize counts the bytes after the 18-byte WAVEFORMATEX: 40 - 18 = 22.
        EXPECT_EQ(w.cbSize, 22u);
        // 3 is front left (1) plus front right (2).
        EXPECT_EQ(f.WaveFormatExt.dwChannelMask, 3u);
        EXPECT_TRUE(f.WaveFormatExt.SubFormat == KSDATAFORMAT_SUBTYPE_PCM);
    }
    // A client that wants nothing at 96000, or only 16 bits, gets no match; a zero-length
    // output asks for the size.
    const KSDATARANGE_AUDIO low = clientRange(8, 32, 8000, 48000);
    const KSDATARANGE_AUDIO narrow = clientRange(8, 16);
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE f{};
    ULONG_PTR returned = 0;
    EXPECT_EQ(stack.intersect(filter, kPinRender, {&low.DataRange}, &f, sizeof f, &returned), STATUS_NO_MATCH);
    EXPECT_EQ(stack.intersect(filter, kPinRender, {&narrow.DataRange}, &f, sizeof f, &returned), STATUS_NO_MATCH);
    // STATUS_BUFFER_OVERFLOW is a warning code, so NT_SUCCESS is false for it too. A caller asking
    // for the size has to test for this very status and then read `returned`.
    EXPECT_EQ(stack.intersect(filter, kPinRender, {&any.DataRange}, &f, 0, &returned), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(returned, 104u);
    // 103 bytes hold no format, and none is written.
    f.DataFormat.FormatSize = 0;
    EXPECT_EQ(stack.intersect(filter, kPinRender, {&any.DataRange}, &f, 103, &returned), STATUS_BUFFER_TOO_SMALL);
    // FormatSize was cleared before the call, so a nonzero value here would reveal a partial write
    // into a buffer one byte too small.
    EXPECT_EQ(f.DataFormat.FormatSize, 0u);
}

// Checks the same name in three places: the extension's product string, the FriendlyName under the
// device's Enum key, and the FriendlyName of the MIDI interface.
TEST_F(Wave, TheDevicesInterfacesAndInstanceCarryTheProductName) {
    const std::u16string instance = IoManager::instancePath(pdo());
    auto name = machine.registry().value(u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\" + instance,
                                         u"FriendlyName");
    ASSERT_TRUE(name.has_value());
    const std::u16string product(view(ext()->productString));
    EXPECT_EQ(product, u"TESKAR XH-LN4");  // as the device reports it
    // The string is built from a bare pointer and runs up to the first NUL, so the stored value
    // has to include its terminator.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name->data.data())), product);
    // The first MIDI port ("...\\MIDI0") is "<product>-1".
    size_t midi = 0;
    for (const std::u16string& link : stack.filters(KSCATEGORY_AUDIO)) {
        if (!link.ends_with(u"MIDI0")) continue;
        // UNICODE_STRING lengths are in bytes without a terminator, hence size x 2. Its Buffer
        // member is not const, which is why the cast is needed.
        UNICODE_STRING u{static_cast<USHORT>(link.size() * 2), static_cast<USHORT>(link.size() * 2),
                         const_cast<WCHAR*>(reinterpret_cast<const WCHAR*>(link.data()))};
        HANDLE key = nullptr;
        ASSERT_EQ(IoOpenDeviceInterfaceRegistryKey(&u, KEY_ALL_ACCESS, &key), STATUS_SUCCESS);
        // Aligned because it is read below as a KEY_VALUE_PARTIAL_INFORMATION, whose header takes
        // 12 of the 512 bytes before the name begins.
        alignas(8) UCHAR buffer[512];
        ULONG got = 0;
        UNICODE_STRING value;
        RtlInitUnicodeString(&value, reinterpret_cast<const WCHAR*>(u"FriendlyName"));
        ASSERT_EQ(ZwQueryValueKey(key, &value, KeyValuePartialInformation, buffer, sizeof buffer, &got), STATUS_SUCCESS);
        ZwClose(key);
        const auto* info = reinterpret_cast<const KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info->Data)), product + u"-1");
        ++midi;
    }
    // Without this count the test would pass when no link ends in "MIDI0", as the checks inside
    // the loop would not run.
    EXPECT_EQ(midi, 1u);
}

// The parameter pairs a subslot size in bytes with the bit depth expected from it. Both directions
// prefer alternate setting 2, the one given that subslot size.
struct WaveSubslot : Wave, ::testing::WithParamInterface<std::pair<uint8_t, USHORT>> {
    sim::DeviceConfig deviceConfig() override {
        sim::DeviceConfig c = Wave::deviceConfig();
        c.secondAltSubslot = GetParam().first;
        c.preferredCaptureAlt = 2;
        c.preferredPlaybackAlt = 2;
        return c;
    }
};

TEST_P(WaveSubslot, TheSampleSizeDecidesTheOnlyBitDepth) {
    const auto [subslot, bits] = GetParam();
    // Confirms that the driver really runs with the configured subslot; the format checks below
    // would otherwise say nothing about it.
    ASSERT_EQ(ext()->deviceInfo->SubslotSize, subslot);
    FILE_OBJECT* filter = openFilter();
    ASSERT_NE(filter, nullptr);
    const KSDATARANGE_AUDIO any = clientRange();
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE f{};
    ULONG_PTR returned = 0;
    ASSERT_EQ(stack.intersect(filter, kPinRender, {&any.DataRange}, &f, sizeof f, &returned), STATUS_SUCCESS);
    EXPECT_EQ(f.WaveFormatExt.Format.wBitsPerSample, bits);
    // 24 bits give a block of 6 bytes, 16 bits give 4.
    EXPECT_EQ(f.WaveFormatExt.Format.nBlockAlign, bits / 4);  // bits x 2 / 8
    // The other depth has no stream.
    const USHORT other = bits == 16 ? 24 : 16;
    const KSDATARANGE_AUDIO only = clientRange(other, other);
    EXPECT_EQ(stack.intersect(filter, kPinRender, {&only.DataRange}, &f, sizeof f, &returned), STATUS_NO_MATCH);
    FILE_OBJECT* pin = nullptr;
    // The refused open must not occupy the direction, because the next line opens the same pin
    // with the right depth.
    EXPECT_EQ(openPin(filter, kPinRender, 96000, other, &pin), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(openPin(filter, kPinRender, 96000, bits, &pin), STATUS_SUCCESS);
    // The sample sits in the high bytes of its slot.
    EXPECT_EQ(ext()->portNames->render.width, bits / 8u);
    // For the two instantiated cases this is 3 - 3 = 0 and 2 - 2 = 0. In a 4-byte subslot a 24-bit
    // sample would start at byte 4 - 3 = 1.
    EXPECT_EQ(ext()->portNames->render.byteOffset, subslot - bits / 8u);
}

// The 4-byte subslot is absent here because it is the default setting, whose 24 bits
// BothStreamingPinsOfferOnlyTheCurrentRate checks.
INSTANTIATE_TEST_SUITE_P(Wave, WaveSubslot,
                         ::testing::Values(std::pair<uint8_t, USHORT>{3, 24}, std::pair<uint8_t, USHORT>{2, 16}));

TEST_F(Wave, KeepAliveAnswersWithoutData) {
    FILE_OBJECT* filter = openFilter();
    ASSERT_NE(filter, nullptr);
    uint8_t value[8] = {};
    // Starts at 99 so that the 0 expected below has to be written by the call.
    ULONG_PTR returned = 99;
    const GUID set = ids::kPropsetKeepAlive;
    EXPECT_EQ(stack.property(filter, set, 0, KSPROPERTY_TYPE_GET, value, sizeof value, &returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, 0u);
}

TEST_F(Wave, OneStreamPerDirectionAndTheSecondMustMatchTheFirst) {
    FILE_OBJECT* filter = openFilter();
    ASSERT_NE(filter, nullptr);
    FILE_OBJECT* render = nullptr;
    ASSERT_EQ(openPin(filter, kPinRender, 96000, 24, &render), STATUS_SUCCESS);
    FILE_OBJECT* again = nullptr;
    // The format is the same as that of the open stream, so the refusal is about the occupied
    // direction and comes with a different status than a bad format.
    EXPECT_EQ(openPin(filter, kPinRender, 96000, 24, &again), STATUS_INSUFFICIENT_RESOURCES);
    // With render open, capture must use its rate and sample width.
    FILE_OBJECT* capture = nullptr;
    EXPECT_EQ(openPin(filter, kPinCapture, 48000, 24, &capture), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(openPin(filter, kPinCapture, 96000, 16, &capture), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(openPin(filter, kPinCapture, 96000, 24, &capture), STATUS_SUCCESS);
    // Two streams are counted after five attempts: the three refused opens left no trace in the
    // count.
    EXPECT_EQ(ext()->streamUsers, 2);
    closePin(render);
    closePin(capture);
    EXPECT_EQ(ext()->streamUsers, 0);
    EXPECT_EQ(ext()->portNames->render.buffer, nullptr);
}

TEST_F(Wave, StreamAndDmaChannelArithmetic) {
    FILE_OBJECT* filter = openFilter();
    ASSERT_NE(filter, nullptr);
    FILE_OBJECT* pin = nullptr;
    ASSERT_EQ(openPin(filter, kPinRender, 96000, 24, &pin), STATUS_SUCCESS);
    IMiniportWaveCyclicStream* stream = stack.waveStream(pin);
    ASSERT_NE(stream, nullptr);
    // 10 ms at 96000 Hz of 2 x 3 bytes: 96000 x 2 x 3 x 10 / 1000 = 5760 bytes, 960 frames.
    ULONG framing = 0;
    EXPECT_EQ(stream->SetNotificationFreq(10, &framing), 10u);
    EXPECT_EQ(framing, 5760u);
    // 5760 bytes / 6 bytes per frame = 960; the driver keeps the interval in frames while the
    // caller is told bytes.
    EXPECT_EQ(ext()->portNames->notifyInterval, 960u);
    // One second of bytes, 576000: 10000000 / 6 = 1666666 first, x 576000 / 96000 = 9999996.
    LONGLONG position = 576000;
    EXPECT_EQ(stream->NormalizePhysicalPosition(&position), STATUS_SUCCESS);
    // The position comes back in 100 ns units, where a full second is 10000000. The first division
    // drops a remainder of 4, so the result is 4 units short.
    EXPECT_EQ(position, 9999996);

    IDmaChannel* dma = nullptr;
    // A successful QueryInterface adds a reference, which the Release at the end of the test gives
    // back.
    ASSERT_EQ(stream->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID*>(&dma)), STATUS_SUCCESS);
    EXPECT_EQ(dma->MaximumBufferSize(), 49152u);
    EXPECT_EQ(dma->BufferSize(), 49152u);
    dma->SetBufferSize(60000);  // only lowers
    EXPECT_EQ(dma->BufferSize(), 49152u);
    // Run needs buffer bytes x 1000 above frames per request x rate x 2.
    ASSERT_NE(ext()->engine, nullptr);
    // The largest size that still fails the rule: 96000 x 2 / 1000 = 192 bytes per frame of a
    // request, so 48 frames would give 9216. The 64-bit product keeps a large request from
    // overflowing.
    const ULONG limit = static_cast<ULONG>(uint64_t(ext()->engine->framesPerRequest) * 96000 * 2 / 1000);
    // The larger size has to be tried first. SetBufferSize only lowers, so after `limit` there
    // would be no way back up to `limit + 1`.
    dma->SetBufferSize(limit + 1);
    EXPECT_EQ(dma->TransferCount(), limit + 1);
    EXPECT_EQ(dma->AllocatedBufferSize(), limit + 1);
    EXPECT_EQ(stack.setState(pin, KSSTATE_RUN), STATUS_SUCCESS);
    EXPECT_TRUE(ext()->portNames->render.running);
    EXPECT_EQ(stack.setState(pin, KSSTATE_STOP), STATUS_SUCCESS);
    dma->SetBufferSize(limit);
    EXPECT_EQ(stack.setState(pin, KSSTATE_RUN), STATUS_SUCCESS);
    // The state change above reported success although rendering did not start, so the status
    // alone doesn't tell whether data flows; `running` does.
    EXPECT_FALSE(ext()->portNames->render.running);
    // No format change while running; none at another rate.
    auto f = pcm(96000, 24);
    // The stream is in the run state even though its render side did not start, and that is enough
    // to refuse a format, here one that matches the current rate.
    EXPECT_EQ(stream->SetFormat(&f.DataFormat), STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(stack.setState(pin, KSSTATE_PAUSE), STATUS_SUCCESS);
    EXPECT_FALSE(ext()->portNames->render.running);
    f = pcm(48000, 24);
    // Once paused, the refusal carries another status: it is now the rate that is rejected and no
    // longer the state.
    EXPECT_EQ(stream->SetFormat(&f.DataFormat), STATUS_INVALID_PARAMETER);
    dma->Release();
}

TEST_F(Wave, TheMixerStateResetsToFullVolumeMutedAndMuxTwo) {
    IAdapterCommon* common = nullptr;
    ASSERT_NE(ext()->portNames->adapterCommon, nullptr);
    ASSERT_EQ(ext()->portNames->adapterCommon->QueryInterface(IID_IAdapterCommon, reinterpret_cast<PVOID*>(&common)),
              STATUS_SUCCESS);
    // These writes move volume, mute and mux off their reset values, so the checks below can tell
    // that MixerReset() restored them.
    common->WriteVolume(19, 5);
    common->WriteMute(0, 0);
    common->WriteMux(7);
    common->MixerReset();
    // Index 19 had its volume changed and index 0 its mute. The other two reads cover entries this
    // test did not write.
    for (ULONG i : {0u, 19u}) {
        EXPECT_EQ(common->ReadVolume(i), 0xFFFFFFFFu);
        EXPECT_EQ(common->ReadMute(i), 1);
    }
    EXPECT_EQ(common->ReadMux(), 2u);
    common->Release();
}

TEST_F(Wave, BadFormatsAreRefused) {
    FILE_OBJECT* filter = openFilter();
    ASSERT_NE(filter, nullptr);
    struct Case {
        const char* what;
        void (*spoil)(KSDATAFORMAT_WAVEFORMATEXTENSIBLE&);
    };
    // Each entry spoils an otherwise valid 96000 Hz, 24-bit format. A block of 8 would suit two
    // 4-byte subslots, yet it is refused because the stream packs 3-byte samples.
    const Case cases[] = {
        {"mono", [](KSDATAFORMAT_WAVEFORMATEXTENSIBLE& f) { f.WaveFormatExt.Format.nChannels = 1; }},
        {"block", [](KSDATAFORMAT_WAVEFORMATEXTENSIBLE& f) { f.WaveFormatExt.Format.nBlockAlign = 8; }},
        {"bytes per second", [](KSDATAFORMAT_WAVEFORMATEXTENSIBLE& f) { f.WaveFormatExt.Format.nAvgBytesPerSec++; }},
        {"cbSize", [](KSDATAFORMAT_WAVEFORMATEXTENSIBLE& f) { f.WaveFormatExt.Format.cbSize = 0; }},
        {"subformat", [](KSDATAFORMAT_WAVEFORMATEXTENSIBLE& f) { f.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_ANALOG; }},
        {"short record", [](KSDATAFORMAT_WAVEFORMATEXTENSIBLE& f) { f.DataFormat.FormatSize = 90; }},
        {"rate not offered", [](KSDATAFORMAT_WAVEFORMATEXTENSIBLE& f) {
             // The byte rate is changed along with the sample rate (50000 x 6 = 300000), so the
             // format agrees with itself and the rate is the one thing wrong with it.
             f.WaveFormatExt.Format.nSamplesPerSec = 50000;
             f.WaveFormatExt.Format.nAvgBytesPerSec = 50000 * 6;
         }},
    };
    for (const Case& c : cases) {
        // A fresh format for each case keeps one case's damage out of the next.
        auto f = pcm(96000, 24);
        c.spoil(f);
        FILE_OBJECT* pin = nullptr;
        // Goes to the stack directly because the openPin() helper builds its own valid format.
        EXPECT_EQ(stack.openPin(filter, kPinRender, &f.DataFormat, &pin), STATUS_INVALID_PARAMETER) << c.what;
    }
    // Opening a stream can reconfigure the device, so a refused format must also leave the current
    // rate and the user count as they were.
    EXPECT_EQ(ext()->deviceInfo->SampleRate, 96000u);
    EXPECT_EQ(ext()->streamUsers, 0);
}

TEST_F(Wave, AStreamAtAnotherRateReconfiguresUnlessALowLatencyClientIsMapped) {
    FILE_OBJECT* filter = openFilter();
    ASSERT_NE(filter, nullptr);
    {
        // The inner scope keeps the client's blocks alive until they have been unmapped, and they
        // are gone before the second attempt.
        ClientBlocks b(256, 2, 2);
        ASSERT_EQ(map(b), STATUS_SUCCESS);
        FILE_OBJECT* pin = nullptr;
        // The very same request succeeds below, once the buffers are unmapped; the mapped client
        // is what blocks the rate change.
        EXPECT_EQ(openPin(filter, kPinRender, 48000, 24, &pin), STATUS_INVALID_PARAMETER);
        EXPECT_EQ(ext()->deviceInfo->SampleRate, 96000u);
        ASSERT_EQ(simple(zkusb::IOCTL_ZKUSB_UNMAP_BUFFERS), STATUS_SUCCESS);
    }
    FILE_OBJECT* pin = nullptr;
    ASSERT_EQ(openPin(filter, kPinRender, 48000, 24, &pin), STATUS_SUCCESS);
    EXPECT_EQ(ext()->deviceInfo->SampleRate, 48000u);
    // The driver's record and the simulated device are checked separately, since the record could
    // change without the request reaching the device.
    EXPECT_EQ(dev().device.rate(), 48000u);
    // On Windows 10 the subdevice comes back under a name carrying the new rate.
    EXPECT_EQ(std::u16string(ext()->portNames->waveName), u"Wave0104048000");
    const auto links = waveLinks(stack, KSCATEGORY_RENDER);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links[0].ends_with(u"48000")) << std::string(links[0].begin(), links[0].end());
}

struct WaveAt44100 : Wave {
    // Assigned in the constructor body, after the base class has set 96000 and before SetUp()
    // runs.
    WaveAt44100() { initialRate = 44100; }
};

TEST_F(WaveAt44100, ARateChangeReCreatesTheSubdeviceUnderTheNewRate) {
    // The last six digits are the rate padded with zeros: 44100 becomes 044100, and 48000 below
    // becomes 048000.
    EXPECT_EQ(std::u16string(ext()->portNames->waveName), u"Wave0104044100");
    // Reconfigure() is called directly here, so the test itself holds the device lock around it.
    LockDevice(ext());
    EXPECT_EQ(Reconfigure(ext(), 48000), STATUS_SUCCESS);
    UnlockDevice(ext());
    EXPECT_EQ(std::u16string(ext()->portNames->waveName), u"Wave0104048000");
    const auto links = waveLinks(stack, KSCATEGORY_CAPTURE);
    // Exactly one link also shows that the one for 44100 is gone and was not left beside the new
    // one.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links[0].ends_with(u"48000"));
    // The new filter offers the new rate.
    FILE_OBJECT* filter = openFilter();
    ASSERT_NE(filter, nullptr);
    const KSDATARANGE_AUDIO any = clientRange();
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE f{};
    ULONG_PTR returned = 0;
    ASSERT_EQ(stack.intersect(filter, kPinCapture, {&any.DataRange}, &f, sizeof f, &returned), STATUS_SUCCESS);
    EXPECT_EQ(f.WaveFormatExt.Format.nSamplesPerSec, 48000u);
}

// Before Windows 10 the subdevice keeps its name; the stored endpoint formats take the rate.
struct WaveOlderSystem : Wave {
    WaveOlderSystem() {
        initialRate = 44100;
        // Version 6.1 build 7601 is Windows 7 SP1. It is set in the constructor so that the driver
        // already sees it when SetUp() brings up the device.
        machine.setOsVersion({6, 1, 7601});
    }
    static constexpr std::u16string_view kRender =
        u"\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\";
    // A stored format: 8 header bytes, then a WAVEFORMATEX of 2 x 24 bits at `rate`.
    static std::vector<uint8_t> stored(ULONG rate, size_t length = 8 + 40) {
        // At least 8 + 18 = 26 bytes are allocated so the memcpy fits even for a shorter `length`;
        // the resize below then cuts the value. The 0xAB filler makes any change outside the rate
        // fields visible.
        std::vector<uint8_t> v(std::max<size_t>(length, 8 + sizeof(WAVEFORMATEX)), 0xAB);
        WAVEFORMATEX w{WAVE_FORMAT_EXTENSIBLE, 2, rate, rate * 6, 6, 24, 22};
        std::memcpy(v.data() + 8, &w, sizeof w);
        v.resize(length);
        return v;
    }
    // Creates one endpoint as the audio stack would store it: the first value links it to a
    // device, the second holds its format.
    void endpoint(std::u16string_view id, std::u16string_view devicePath, std::vector<uint8_t> format) {
        const std::u16string props = std::u16string(kRender) + std::u16string(id) + u"\\Properties";
        machine.registry().setString(props, u"{233164c8-1b2c-4c7d-bc68-b671687a2567},1", devicePath);
        machine.registry().setValue(props, u"{e4870e26-3cc5-4cd2-ba46-ca0a9a70ed04},0", REG_BINARY, std::move(format));
    }
    // A missing value reads as an empty vector, which differs from every format stored here, so a
    // deleted value fails the comparison.
    std::vector<uint8_t> format(std::u16string_view id) {
        const std::u16string props = std::u16string(kRender) + std::u16string(id) + u"\\Properties";
        auto v = machine.registry().value(props, u"{e4870e26-3cc5-4cd2-ba46-ca0a9a70ed04},0");
        return v ? v->data : std::vector<uint8_t>{};
    }
};

TEST_F(WaveOlderSystem, ARateChangeRewritesTheStoredFormatsOfThisDeviceOnly) {
    EXPECT_EQ(std::u16string(ext()->portNames->waveName), u"Wave");
    // The endpoint's device path names the device's instance, in any case.
    std::u16string instance(view(ext()->instanceString));
    // Lower case here means the driver finds its endpoints only if it compares without regard to
    // case.
    for (auto& c : instance) c = static_cast<char16_t>(std::tolower(c));
    // 20 bytes: the header and 12 bytes of an 18-byte WAVEFORMATEX, so the rate is present but the
    // structure is incomplete.
    const auto shortValue = stored(44100, 8 + 12);
    endpoint(u"{0.0.0.00000000}.{ours}", u"{1}.\\?\\" + instance + u"#{guid}\\wave", stored(44100));
    endpoint(u"{0.0.0.00000000}.{short}", u"{1}." + instance, shortValue);
    // Holds the same 44100 Hz format as the first endpoint, so only the device path can keep it
    // from being rewritten.
    endpoint(u"{0.0.0.00000000}.{other}", u"{1}.USB#VID_1234&PID_5678#OTHER", stored(44100));

    LockDevice(ext());
    EXPECT_EQ(Reconfigure(ext(), 48000), STATUS_SUCCESS);
    UnlockDevice(ext());
    EXPECT_EQ(std::u16string(ext()->portNames->waveName), u"Wave");
    EXPECT_EQ(waveLinks(stack, KSCATEGORY_RENDER).size(), 1u);

    // 48000 Hz, and 48000 x block 6 = 288000 bytes per second; the rest, and the length, kept.
    EXPECT_EQ(format(u"{0.0.0.00000000}.{ours}"), stored(48000));
    const std::vector<uint8_t> ours = format(u"{0.0.0.00000000}.{ours}");
    ASSERT_EQ(ours.size(), 48u);
    ULONG avg = 0;
    // Past the 8 header bytes, nAvgBytesPerSec follows the tag (2), the channels (2) and the rate
    // (4), which puts it at offset 8 + 8.
    std::memcpy(&avg, ours.data() + 8 + 8, 4);
    EXPECT_EQ(avg, 288000u);
    // The path of this endpoint does name the device; its truncated format is what leaves it
    // untouched.
    EXPECT_EQ(format(u"{0.0.0.00000000}.{short}"), shortValue);
    EXPECT_EQ(format(u"{0.0.0.00000000}.{other}"), stored(44100));
}

// On isochronous and on bulk endpoints.
struct WaveLoopback : Wave, ::testing::WithParamInterface<sim::AudioTransport> {
    WaveLoopback() { initialRate = 48000; }
    sim::DeviceConfig deviceConfig() override {
        sim::DeviceConfig c = Wave::deviceConfig();
        c.transport = GetParam();
        return c;
    }
};

// Plays a known ramp for half a second through the looped-back device and looks for it in the
// captured bytes, which exercises both directions and their shared notification counter.
TEST_P(WaveLoopback, RenderedSignalReturnsInTheCapturedBytes) {
    dev().device.setLoopback(true);
    FILE_OBJECT* filter = openFilter();
    ASSERT_NE(filter, nullptr);
    FILE_OBJECT* render = nullptr;
    FILE_OBJECT* capture = nullptr;
    ASSERT_EQ(openPin(filter, kPinRender, 48000, 24, &render), STATUS_SUCCESS);
    ASSERT_EQ(openPin(filter, kPinCapture, 48000, 24, &capture), STATUS_SUCCESS);
    // 10 ms at 48000 Hz: 480 frames per notification.
    EXPECT_EQ(stack.setNotificationInterval(render, 10), 10u);
    EXPECT_EQ(ext()->portNames->notifyInterval, 480u);
    // A ramp of 3-byte samples whose high byte counts frames (never zero).
    auto sample = [](uint64_t frame) { return uint8_t(1 + frame % 200); };
    // The source is asked byte by byte. Six bytes make a frame and every third is the high byte of
    // a little-endian sample: bytes 0 to 5 are 11 11 01 11 11 01 in hex, and byte 8, in frame 1,
    // is 02.
    stack.setRenderSource(render, [&](uint64_t i) { return (i % 3) == 2 ? sample(i / 6) : uint8_t(0x11); });
    ASSERT_EQ(stack.setState(render, KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ(stack.setState(capture, KSSTATE_RUN), STATUS_SUCCESS);
    runMs(500);
    ASSERT_EQ(stack.setState(render, KSSTATE_STOP), STATUS_SUCCESS);
    ASSERT_EQ(stack.setState(capture, KSSTATE_STOP), STATUS_SUCCESS);

    // The engine counts the frames of both directions towards the one counter: 480 input and
    // 480 output frames reach the interval twice, so 500 ms give about 2 x 50 notifications.
    EXPECT_GE(stack.notifications(render), 90u);
    // 500 ms x 48 frames x 2 directions / 480 = 100. The bounds leave more room below, for the
    // start of the streams, than above.
    EXPECT_LE(stack.notifications(render), 102u);
    EXPECT_EQ(stack.notifications(capture), stack.notifications(render));
    // The captured high bytes hold the ramp: consecutive frames step by one (mod 200).
    const std::vector<uint8_t>& got = stack.captured(capture);
    // 4800 frames are 100 ms of audio, twice the stretch the loop below skips, so there is
    // something left to compare.
    ASSERT_GT(got.size(), 6u * 4800);
    size_t steps = 0;
    // Starts 2400 frames, or 50 ms, into the recording, past the start-up of the two streams.
    for (size_t i = 6 * 2400; i + 6 < got.size(); i += 6) {
        const uint8_t a = got[i + 2], b = got[i + 8];
        // A zero byte can't come from the ramp, which runs from 1 to 200, so it marks a gap and is
        // passed over. At the wrap 200 % 200 + 1 = 1 matches the next value.
        if (a && b && (a % 200) + 1 == b) ++steps;
    }
    // More than half of the frames looked at must continue the ramp. With 24000 captured frames
    // that is more than (24000 - 2400) / 2 = 10800.
    EXPECT_GT(steps, (got.size() / 6 - 2400) / 2);
}

// The last argument names the cases, so a failure is reported as Bulk or Isochronous and not by
// index.
INSTANTIATE_TEST_SUITE_P(Transports, WaveLoopback,
                         ::testing::Values(sim::AudioTransport::Isochronous, sim::AudioTransport::Bulk),
                         [](const auto& info) {
                             return info.param == sim::AudioTransport::Bulk ? "Bulk" : "Isochronous";
                         });

}  // namespace
}  // namespace xh::driver::test
