// CZua_Plyx: the low-latency driver object. It owns the device's low-latency path (one owner
// in the whole system), sends the driver settings, measures the latencies, creates the
// double buffers shared with the kernel driver and runs the buffer-switch and notification
// threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/control/zkusb.h"
#include "plyx/com_base.h"
#include "plyx/iplyx.h"
#include "xhplat/devio.h"
#include "xhplat/sync.h"
#include "xhplat/thread.h"

namespace xh::plyx {

inline constexpr char kErrorOpen[] = "Device could not be opened.";
inline constexpr char kErrorCpu[] = "This setting requires more CPU power than is available.";
inline constexpr char16_t kModuleFileName[] = u"zkusb_plyx64.dll";

// Fixed intervals, one place; tests shorten them.
struct Timings {
    uint32_t claimRetryMs = 500;      // between claim attempts
    uint32_t configRetryMs = 500;     // between failed latency probes
    uint32_t probeWaitMs = 3000;      // one period event of the latency probe
    uint32_t firstSilenceMs = 3000;   // no period event: reset request and own clock
    uint32_t outputReadyWaitMs = 3000;
    uint32_t notificationWaitMs = 1000;
};
Timings& ActiveTimings();

// Name of the system-wide ownership lock (tests running side by side use their own). An
// empty name keeps the ownership within this process, for a device of the process's own
// (the simulated one).
void SetOwnershipLockName(std::u16string name);
std::u16string OwnershipLockName();

// The driver's channel and clock-source lists: a 32-bit count, then the entries. A count larger
// than the reply holds is cut to the entries present.
std::vector<zkusb::ZKUSB_CHANNEL_ENTRY> ParseChannelList(const uint8_t* reply, size_t size);
std::vector<zkusb::ZKUSB_CLOCK_SOURCE_ENTRY> ParseClockList(const uint8_t* reply, size_t size);
// A 16-bit name of at most `units` characters, narrowed into `capacity` bytes with its zero.
void NarrowName(char* dst, size_t capacity, const char16_t* src, size_t units);

// Starts the control panel program found in `folder` (the library's own folder, with or
// without its trailing separator), with that folder as its current one. `start` starts a
// program in a folder and tells whether it could; false without a folder.
using ProgramStarter = std::function<bool(const std::u16string& program, const std::u16string& folder)>;
bool StartControlPanel(std::u16string_view folder, const ProgramStarter& start);

inline constexpr int kMaxChannels = 64;
inline constexpr int kClaimAttempts = 6;
inline constexpr int kConfigAttempts = 6;
inline constexpr uint32_t kProbePeriods = 10;
inline constexpr int kPriorityTimeCritical = -2;

class CZua_Plyx final : public CUnknown, public IPLYX {
public:
    explicit CZua_Plyx(IUnknown* outer);
    ~CZua_Plyx() override;
    static CUnknown* Create(IUnknown* outer);

    HRESULT XH_COMCALL NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IUnknown of the IPLYX face: forwarded to the outer unknown.
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override { return Outer()->QueryInterface(iid, object); }
    ULONG XH_COMCALL AddRef() override { return Outer()->AddRef(); }
    ULONG XH_COMCALL Release() override { return Outer()->Release(); }

    int32_t XH_COMCALL Initialize(void* hostWindow) override;
    void XH_COMCALL QueryDriverName(char* name) override;
    int32_t XH_COMCALL QueryDriverVersion() override;
    void XH_COMCALL QueryErrorMessage(char* text) override;
    int32_t XH_COMCALL StartStreaming() override;
    int32_t XH_COMCALL StopStreaming() override;
    int32_t XH_COMCALL QueryChannelCounts(int32_t* inputs, int32_t* outputs) override;
    int32_t XH_COMCALL QueryLatencies(int32_t* input, int32_t* output) override;
    int32_t XH_COMCALL QueryBufferSizes(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                        int32_t* granularity) override;
    int32_t XH_COMCALL CheckSampleRate(double rate) override;
    int32_t XH_COMCALL QuerySampleRate(double* rate) override;
    int32_t XH_COMCALL ChangeSampleRate(double rate) override;
    int32_t XH_COMCALL QueryClockSources(PlyxClockSource* sources, int32_t* count) override;
    int32_t XH_COMCALL ChangeClockSource(int32_t index) override;
    int32_t XH_COMCALL QuerySamplePosition(PlyxInt64* position, PlyxInt64* systemTime) override;
    int32_t XH_COMCALL QueryChannelInfo(PlyxChannelInfo* info) override;
    int32_t XH_COMCALL CreateBuffers(PlyxBufferInfo* infos, int32_t count, int32_t bufferSize,
                                     const PlyxHostCallbacks* callbacks) override;
    int32_t XH_COMCALL DisposeBuffers() override;
    int32_t XH_COMCALL OpenControlPanel() override;
    int32_t XH_COMCALL ExtendedCommand(int32_t selector, void* parameter) override;
    int32_t XH_COMCALL OutputReady() override;

    // For tests: the stream record sent to the driver.
    const zkusb::ZKUSB_STREAM_PARAMS& StreamParams() const { return params_; }

private:
    struct BufferDesc {
        int32_t channel;
        bool isInput;
    };

    bool Ready() const;
    void SetError(const char* text);
    bool Ioctl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
               uint32_t* returned = nullptr, uint32_t* error = nullptr);
    bool OpenDevice(const std::u16string& name);
    void CloseDevice();
    void ReadAndSendSettings();
    bool QueryDeviceConfig();
    bool ReadDeviceInfo();
    bool ReadChannelList();
    void ReadClockList();
    bool ProbeLatencies();
    bool RefreshAfterChange();
    uint32_t DsdFactor() const;
    uint32_t SampleWidth() const;
    // Blocks the driver still maps (it refused the unmap: a pulled device) may be read until
    // the handle closes, so they are freed only then.
    void FreeBlocks(bool stillMapped = false);
    void CloseBufferEvents();
    void DisposeLocked();
    zkusb::ZKUSB_STATUS_BLOCK* Status() const;

    // Buffer-switch and notification threads.
    void DoBufferSwitch();
    // The device is silent: the input halves still hold what it sent last.
    void SilenceInput();
    void BufferSwitchThread();
    void NotificationThread();
    void PublishPosition();
    void PostRateChanged(uint32_t rate);
    void PostReset();
    void PostOverload();
    uint32_t PeriodMs() const;

    // Device.
    xhplat::DeviceHandle device_ = nullptr;
    bool owner_ = false;
    std::string error_;
    zkusb::ZKUSB_DEVICE_INFO info_{};
    std::vector<zkusb::ZKUSB_CHANNEL_ENTRY> channels_;
    std::vector<zkusb::ZKUSB_CLOCK_SOURCE_ENTRY> clocks_;
    bool haveClockList_ = false;

    // Stream set-up.
    zkusb::ZKUSB_STREAM_PARAMS params_{};
    uint32_t fixedRate_ = 0;
    bool dropoutDetection_ = true;
    bool overloadReports_ = false;
    int32_t priorityValue_ = kPriorityTimeCritical;

    // Geometry.
    int32_t bufferSize_ = 512;
    int32_t inputs_ = 0;
    int32_t outputs_ = 0;
    int32_t inLatency_ = 0;
    int32_t outLatency_ = 0;
    double hostRate_ = 44100.0;
    int32_t ioFormat_ = 0;  // 0 PCM, 1 DSD

    // Buffers.
    std::atomic<bool> buffersCreated_{false};
    uint8_t* playback_ = nullptr;
    size_t playbackSize_ = 0;
    std::vector<std::pair<uint8_t*, size_t>> heldBlocks_;
    uint8_t* capture_ = nullptr;
    size_t captureSize_ = 0;
    std::vector<BufferDesc> buffers_;
    std::atomic<uint32_t> blocksGeneration_{0};  // one more each time the blocks are freed
    std::atomic<uint64_t> lastSwitchPosition_{0};  // written by the buffer-switch thread, read by OutputReady
    xhplat::Handle periodEvent_ = nullptr;
    xhplat::Handle outputReadyEvent_ = nullptr;
    xhplat::Handle spareEvent_ = nullptr;

    // Host.
    PlyxHostCallbacks callbacks_{};
    std::atomic<bool> haveCallbacks_{false};
    bool timeInfoOn_ = false;
    PlyxTimeInfo time_{};
    int32_t halfIndex_ = 0;
    double samplePosition_ = 0;   // the buffer-switch thread's own
    uint64_t systemTimeNs_ = 0;
    // The last switch's position and system time as any thread reads them: written by one
    // thread at a time (the buffer-switch thread, or StartStreaming before it runs), with a
    // sequence count that is odd while they change, so that the real-time side never waits.
    std::atomic<uint32_t> positionSequence_{0};
    std::atomic<uint64_t> publishedPosition_{0};
    std::atomic<uint64_t> publishedTimeNs_{0};
    bool haveTimeBase_ = false;
    uint32_t timeBaseMs_ = 0;
    uint64_t timeBaseStamp_ = 0;
    uint64_t driverTimeMs_ = 0;

    // Threads.
    std::atomic<bool> streaming_{false};
    xhplat::Handle stopEvent_ = nullptr;
    xhplat::Thread bufferThread_;
    xhplat::Handle notifyEvent_ = nullptr;
    xhplat::Handle notifyStopEvent_ = nullptr;
    xhplat::Thread notifyThread_;
    xhplat::Handle outputReadyWake_ = nullptr;
    std::atomic<bool> pendingRate_{false};
    std::atomic<uint32_t> pendingRateValue_{0};
    std::atomic<bool> pendingReset_{false};
    std::atomic<bool> pendingOverload_{false};
    std::atomic<bool> outputReadyUsed_{false};
    uint32_t owedResets_ = 0;
    double lastReportedRate_ = 0;

    std::recursive_mutex stateLock_;
    std::recursive_mutex bufferLock_;
    std::recursive_mutex blockLock_;
};

}  // namespace xh::plyx
