// The wave filter: the adapter-common object, the wave miniport with its filter description,
// the streams (each its own DMA channel) and the installation of the wave subdevice.
#include "driver/wave/wave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/adapter/pool_object.h"
#include "driver/config/configure.h"
#include "driver/stream/engine.h"
#include "driver/stream/stream_engine.h"
#include "xh/ids.h"
#include "xhkernel/registry.h"

namespace xh::driver {

namespace {

constexpr ULONG kWaveStreamTag = poolTag("KRWE");
constexpr ULONG kMinRate = 32000, kMaxRate = 384000;
constexpr ULONG kSetStateWaitMs = 2000;

// --- adapter-common --------------------------------------------------------------------------
struct AdapterCommon final : IAdapterCommon, IAdapterPowerManagement {
    LONG refs = 1;
    DEVEXT* ext;
    DEVICE_OBJECT* device = nullptr;
    IServiceGroup* waveGroup = nullptr;
    IPortWaveCyclic* wavePort = nullptr;
    POWER_STATE powerState{};
    ULONG values[3]{};
    ULONG volume[kMixerChannels]{};
    BOOLEAN mute[kMixerChannels]{};
    ULONG mux = 0;
    bool mixerReady = false;

    explicit AdapterCommon(DEVEXT* e) : ext(e) {}
    ~AdapterCommon() {
        if (waveGroup) waveGroup->Release();
        if (wavePort) wavePort->Release();
    }
    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        if (iid == IID_IUnknown || iid == IID_IAdapterCommon) {
            *out = static_cast<IAdapterCommon*>(this);
        } else if (iid == IID_IAdapterPowerManagement) {
            *out = static_cast<IAdapterPowerManagement*>(this);
        } else {
            *out = nullptr;
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        return STATUS_SUCCESS;
    }
    ULONG XH_COMCALL AddRef() override { return AddRefPooled(refs); }
    ULONG XH_COMCALL Release() override { return ReleasePooled(this, refs, kPoolTag); }
    NTSTATUS XH_COMCALL Init(DEVICE_OBJECT* d) override {
        device = d;
        MixerReset();
        mixerReady = true;
        return STATUS_SUCCESS;
    }
    DEVICE_OBJECT* XH_COMCALL GetDeviceObject() override { return device; }
    void XH_COMCALL SetWaveServiceGroup(IServiceGroup* g) override {
        if (g) g->AddRef();
        if (waveGroup) waveGroup->Release();
        waveGroup = g;
    }
    IPortWaveCyclic** XH_COMCALL WavePortDriverDest() override { return &wavePort; }
    ULONG XH_COMCALL ReadValue(ULONG w) override { return w < 3 ? values[w] : 0; }
    void XH_COMCALL WriteValue(ULONG w, ULONG v) override {
        if (w < 3) values[w] = v;
    }
    ULONG XH_COMCALL ReadVolume(ULONG i) override { return i < kMixerChannels ? volume[i] : 0; }
    void XH_COMCALL WriteVolume(ULONG i, ULONG v) override {
        if (i < kMixerChannels) volume[i] = v;
    }
    BOOLEAN XH_COMCALL ReadMute(ULONG i) override { return i < kMixerChannels ? mute[i] : 0; }
    void XH_COMCALL WriteMute(ULONG i, BOOLEAN v) override {
        if (i < kMixerChannels) mute[i] = v;
    }
    ULONG XH_COMCALL ReadMux() override { return mux; }
    void XH_COMCALL WriteMux(ULONG v) override { mux = v; }
    void XH_COMCALL MixerReset() override {
        std::fill(std::begin(volume), std::end(volume), 0xFFFFFFFFu);
        std::fill(std::begin(mute), std::end(mute), BOOLEAN(1));
        mux = 2;
    }
    void XH_COMCALL PowerChangeState(POWER_STATE s) override { powerState = s; }
    NTSTATUS XH_COMCALL QueryPowerChangeState(POWER_STATE) override { return STATUS_SUCCESS; }
    NTSTATUS XH_COMCALL QueryDeviceCapabilities(DEVICE_CAPABILITIES*) override { return STATUS_SUCCESS; }
};

// --- filter template -------------------------------------------------------------------------
constexpr GUID kPinNameCapture = {0x185FEDFA, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};
constexpr GUID kKeepAliveSet = ids::kPropsetKeepAlive;

const KSDATARANGE_AUDIO kPcmRangeTemplate = {
    {sizeof(KSDATARANGE_AUDIO), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
     KSDATAFORMAT_SPECIFIER_WAVEFORMATEX},
    2, 16, 24, kMinRate, kMaxRate};
const KSDATARANGE kAnalogRange = {sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_ANALOG,
                                  KSDATAFORMAT_SPECIFIER_NONE};
const KSDATARANGE* const kAnalogRanges[] = {&kAnalogRange};

const PCPROPERTY_ITEM kFilterProperties[] = {
    {&kKeepAliveSet, 0, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_BASICSUPPORT, KeepAlivePropertyHandler}};
const PCAUTOMATION_TABLE kFilterAutomation = {sizeof(PCPROPERTY_ITEM), 1, kFilterProperties, 0, 0, nullptr, 0, 0,
                                              nullptr};

const PCNODE_DESCRIPTOR kNodes[] = {{0, nullptr, &KSNODETYPE_ADC, nullptr}, {0, nullptr, &KSNODETYPE_DAC, nullptr}};
const PCCONNECTION_DESCRIPTOR kConnections[] = {
    {PCFILTER_NODE, kPinBridgeIn, 0, 1},
    {0, 0, PCFILTER_NODE, kPinCapture},
    {PCFILTER_NODE, kPinRender, 1, 1},
    {1, 0, PCFILTER_NODE, kPinBridgeOut},
};
const GUID kCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_CAPTURE, KSCATEGORY_RENDER, KSCATEGORY_TOPOLOGY};

PCPIN_DESCRIPTOR streamPin(KSPIN_DATAFLOW flow, const GUID* name) {
    PCPIN_DESCRIPTOR p{};
    p.MaxGlobalInstanceCount = 1;
    p.MaxFilterInstanceCount = 1;
    p.KsPinDescriptor.DataRangesCount = 1;
    p.KsPinDescriptor.DataFlow = flow;
    p.KsPinDescriptor.Communication = KSPIN_COMMUNICATION_SINK;
    p.KsPinDescriptor.Category = &KSCATEGORY_AUDIO;
    p.KsPinDescriptor.Name = name;
    return p;
}
PCPIN_DESCRIPTOR bridgePin(KSPIN_DATAFLOW flow, const GUID* category) {
    PCPIN_DESCRIPTOR p{};
    p.KsPinDescriptor.DataRangesCount = 1;
    p.KsPinDescriptor.DataRanges = kAnalogRanges;
    p.KsPinDescriptor.DataFlow = flow;
    p.KsPinDescriptor.Communication = KSPIN_COMMUNICATION_NONE;
    p.KsPinDescriptor.Category = category;
    return p;
}

bool isPcmWaveRange(const KSDATARANGE* r) {
    return r && r->FormatSize >= sizeof(KSDATARANGE_AUDIO) && r->MajorFormat == KSDATAFORMAT_TYPE_AUDIO &&
           r->SubFormat == KSDATAFORMAT_SUBTYPE_PCM && r->Specifier == KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
}

ULONG lockedCurrentRate(DEVEXT* ext) {
    LockDevice(ext);
    const ULONG rate = ext->deviceInfo ? ext->deviceInfo->SampleRate : 0;
    UnlockDevice(ext);
    return rate;
}

// Index of a rate in the rate table (bit of the rate mask), or -1.
int rateBit(ULONG rate) {
    static constexpr ULONG kRates[] = {11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    for (int i = 0; i < 11; ++i)
        if (kRates[i] == rate) return i;
    return -1;
}

// The wave format of a stream request: PCM audio with a WAVEFORMATEX or extensible record.
const WAVEFORMATEX* waveFormatOf(const KSDATAFORMAT* f, bool allowDsound) {
    if (!f || f->FormatSize < sizeof(KSDATAFORMAT_WAVEFORMATEX) - 6) return nullptr;
    if (f->MajorFormat != KSDATAFORMAT_TYPE_AUDIO) return nullptr;
    if (!(f->Specifier == KSDATAFORMAT_SPECIFIER_WAVEFORMATEX ||
          (allowDsound && f->Specifier == KSDATAFORMAT_SPECIFIER_DSOUND)))
        return nullptr;
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(reinterpret_cast<const UCHAR*>(f) + sizeof(KSDATAFORMAT));
    if (wf->wFormatTag == WAVE_FORMAT_EXTENSIBLE && f->FormatSize < sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE))
        return nullptr;
    return wf;
}

struct WaveStream;

}  // namespace

// --- miniport ----------------------------------------------------------------------------------
struct WaveMiniport final : IMiniportWaveCyclic {
    LONG refs = 1;
    DEVEXT* ext = nullptr;
    IAdapterCommon* adapter = nullptr;
    IPortWaveCyclic* port = nullptr;  // not counted: the port owns the miniport
    PCFILTER_DESCRIPTOR filter{};
    PCPIN_DESCRIPTOR pins[4]{};
    const KSDATARANGE* rangePointers[1]{};
    KSDATARANGE_AUDIO range{};
    IServiceGroup* group = nullptr;
    KMUTEX mutex;
    ULONG streamRate = 0;
    ULONG notificationInterval = 0;
    ULONG minChannels = 2, maxChannels = 2, minBits = 16, maxBits = 24, minRate = kMinRate, maxRate = kMaxRate;
    BOOLEAN captureOpen = false, renderOpen = false;

    ~WaveMiniport() {
        if (ext && ext->portNames && ext->portNames->miniport == this) ext->portNames->miniport = nullptr;
        if (group) group->Release();
        if (adapter) adapter->Release();
    }
    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        if (iid == IID_IUnknown || iid == IID_IMiniport || iid == IID_IMiniportWaveCyclic) {
            AddRef();
            *out = static_cast<IMiniportWaveCyclic*>(this);
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG XH_COMCALL AddRef() override { return AddRefPooled(refs); }
    ULONG XH_COMCALL Release() override { return ReleasePooled(this, refs, kPoolTag); }

    NTSTATUS XH_COMCALL GetDescription(const PCFILTER_DESCRIPTOR** d) override {
        *d = &filter;
        return STATUS_SUCCESS;
    }

    NTSTATUS XH_COMCALL DataRangeIntersection(ULONG, const KSDATARANGE* client, const KSDATARANGE* own, ULONG outLength,
                                              PVOID out, ULONG* resultLength) override {
        if (outLength == 0) {
            *resultLength = kWaveFormatBytes;
            return STATUS_BUFFER_OVERFLOW;
        }
        if (!out) return STATUS_BUFFER_TOO_SMALL;
        if (!isPcmWaveRange(client) || !isPcmWaveRange(own)) return STATUS_NOT_IMPLEMENTED;
        const auto* c = reinterpret_cast<const KSDATARANGE_AUDIO*>(client);
        const auto* o = reinterpret_cast<const KSDATARANGE_AUDIO*>(own);
        if (std::min(c->MaximumChannels, o->MaximumChannels) <= 1) return STATUS_NO_MATCH;
        const ULONG bitsLow = std::max(c->MinimumBitsPerSample, o->MinimumBitsPerSample);
        const ULONG bitsHigh = std::min(c->MaximumBitsPerSample, o->MaximumBitsPerSample);
        if (bitsLow > bitsHigh || bitsLow < minBits || bitsHigh > maxBits) return STATUS_NO_MATCH;
        const ULONG rateLow = std::max(c->MinimumSampleFrequency, o->MinimumSampleFrequency);
        const ULONG rateHigh = std::min(c->MaximumSampleFrequency, o->MaximumSampleFrequency);
        if (rateLow > rateHigh || rateLow < minRate || rateHigh > maxRate) return STATUS_NO_MATCH;
        const ULONG rate = lockedCurrentRate(ext);
        if (outLength < kWaveFormatBytes) return STATUS_BUFFER_TOO_SMALL;

        KSDATAFORMAT_WAVEFORMATEXTENSIBLE f{};
        const ULONG blockAlign = bitsHigh * 2 / 8;
        f.DataFormat.FormatSize = kWaveFormatBytes;
        f.DataFormat.SampleSize = blockAlign;
        f.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
        f.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        f.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
        f.WaveFormatExt.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        f.WaveFormatExt.Format.nChannels = 2;
        f.WaveFormatExt.Format.nSamplesPerSec = rate;
        f.WaveFormatExt.Format.nBlockAlign = static_cast<USHORT>(blockAlign);
        f.WaveFormatExt.Format.nAvgBytesPerSec = rate * blockAlign;
        f.WaveFormatExt.Format.wBitsPerSample = static_cast<USHORT>(bitsHigh);
        f.WaveFormatExt.Format.cbSize = 22;
        f.WaveFormatExt.wValidBitsPerSample = static_cast<USHORT>(bitsHigh);
        f.WaveFormatExt.dwChannelMask = 3;
        f.WaveFormatExt.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        std::memcpy(out, &f, kWaveFormatBytes);
        *resultLength = kWaveFormatBytes;
        return STATUS_SUCCESS;
    }

    NTSTATUS XH_COMCALL Init(IUnknown* unknownAdapter, IResourceList*, IPortWaveCyclic* p) override {
        port = p;
        NTSTATUS st = unknownAdapter->QueryInterface(IID_IAdapterCommon, reinterpret_cast<PVOID*>(&adapter));
        if (!NT_SUCCESS(st)) return fail(st);
        KeInitializeMutex(&mutex, 0);
        st = PcNewServiceGroup(&group, nullptr);
        if (!NT_SUCCESS(st)) return fail(st);
        adapter->SetWaveServiceGroup(group);
        ext = devExt(adapter->GetDeviceObject());
        if (ext->portNames) ext->portNames->miniport = this;
        if (ext->configured != kConfigured || !ext->deviceInfo) return fail(STATUS_DEVICE_DOES_NOT_EXIST);

        const ULONG rate = ext->deviceInfo->SampleRate;
        const ULONG bits = ext->deviceInfo->SubslotSize < 3 ? 16 : 24;
        range = kPcmRangeTemplate;
        range.MinimumSampleFrequency = range.MaximumSampleFrequency = rate;
        range.MinimumBitsPerSample = range.MaximumBitsPerSample = bits;
        minRate = maxRate = rate;
        minBits = maxBits = bits;
        rangePointers[0] = &range.DataRange;
        pins[kPinCapture] = streamPin(KSPIN_DATAFLOW_OUT, &kPinNameCapture);
        pins[kPinBridgeIn] = bridgePin(KSPIN_DATAFLOW_IN, &KSNODETYPE_LINE_CONNECTOR);
        pins[kPinRender] = streamPin(KSPIN_DATAFLOW_IN, nullptr);
        pins[kPinBridgeOut] = bridgePin(KSPIN_DATAFLOW_OUT, (ext->osFlags & kOsBeforeVista) ? &KSNODETYPE_SPEAKER
                                                                                           : &KSNODETYPE_LINE_CONNECTOR);
        pins[kPinCapture].KsPinDescriptor.DataRanges = rangePointers;
        pins[kPinRender].KsPinDescriptor.DataRanges = rangePointers;
        filter = PCFILTER_DESCRIPTOR{0,
                                     &kFilterAutomation,
                                     sizeof(PCPIN_DESCRIPTOR),
                                     4,
                                     pins,
                                     sizeof(PCNODE_DESCRIPTOR),
                                     2,
                                     kNodes,
                                     4,
                                     kConnections,
                                     4,
                                     kCategories};
        return STATUS_SUCCESS;
    }
    NTSTATUS fail(NTSTATUS st) {
        port = nullptr;
        if (adapter) adapter->Release();
        adapter = nullptr;
        if (group) group->Release();
        group = nullptr;
        return st;
    }

    // Channels, rate and bits within the limits, and the block consistent with them.
    bool formatFits(const WAVEFORMATEX* wf, bool rateMustMatch) const {
        if (!((wf->wFormatTag == WAVE_FORMAT_PCM && wf->cbSize == 0) ||
              (wf->wFormatTag == WAVE_FORMAT_EXTENSIBLE && wf->cbSize == 22)))
            return false;
        if (wf->nChannels < minChannels || wf->nChannels > maxChannels) return false;
        if (wf->wBitsPerSample < minBits || wf->wBitsPerSample > maxBits) return false;
        if (rateMustMatch && wf->nSamplesPerSec != ext->deviceInfo->SampleRate) return false;
        if (wf->nBlockAlign / wf->nChannels * 8 != wf->wBitsPerSample) return false;
        return wf->nSamplesPerSec * wf->nBlockAlign == wf->nAvgBytesPerSec;
    }

    NTSTATUS XH_COMCALL NewStream(IMiniportWaveCyclicStream** stream, IUnknown*, POOL_TYPE, ULONG pin, bool capture,
                                  const KSDATAFORMAT* format, IDmaChannel** dma, IServiceGroup** serviceGroup) override;
};

namespace {

// --- stream and DMA channel --------------------------------------------------------------------
struct WaveStream final : IMiniportWaveCyclicStream, IDmaChannel {
    LONG refs = 1;
    WaveMiniport* miniport;
    DEVEXT* ext;
    bool capture;
    ULONG pin;
    ULONG channels = 2, bytesPerSample = 2;
    KSSTATE state = KSSTATE_STOP;
    ULONG avgBytesPerSecond = 0;
    UCHAR* buffer = nullptr;
    ULONG bufferSize = 0, allocatedSize = 0;
    bool counted = false;  // one stream user
    bool opened = false;   // the miniport's open flag is ours

    WaveStream(WaveMiniport* m, bool c, ULONG p) : miniport(m), ext(m->ext), capture(c), pin(p) { m->AddRef(); }
    ~WaveStream() {
        if (counted) {
            InterlockedDecrement(&ext->streamUsers);
            StopStreamingIfUnused(ext);
        }
        if (PortNameBlock* b = ext->portNames) {
            WaveRing& r = ring(b);
            KIRQL old;
            KeAcquireSpinLock(&ext->portNamesLock, &old);
            if (r.buffer == buffer) {
                r.running = 0;
                r.buffer = nullptr;
                r.size = 0;
                r.position = 0;
            }
            KeReleaseSpinLock(&ext->portNamesLock, old);
        }
        FreeBuffer();
        if (opened) (capture ? miniport->captureOpen : miniport->renderOpen) = false;
        miniport->Release();
    }
    WaveRing& ring(PortNameBlock* b) const { return capture ? b->capture : b->render; }

    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        if (iid == IID_IUnknown || iid == IID_IMiniportWaveCyclicStream) {
            *out = static_cast<IMiniportWaveCyclicStream*>(this);
        } else if (iid == IID_IDmaChannel) {
            *out = static_cast<IDmaChannel*>(this);
        } else {
            *out = nullptr;
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        return STATUS_SUCCESS;
    }
    ULONG XH_COMCALL AddRef() override { return AddRefPooled(refs); }
    ULONG XH_COMCALL Release() override { return ReleasePooled(this, refs, kWaveStreamTag); }

    NTSTATUS init(const WAVEFORMATEX* wf) {
        PortNameBlock* b = ext->portNames;
        if (!b) return STATUS_DEVICE_NOT_READY;
        channels = wf->nChannels;
        bytesPerSample = wf->wBitsPerSample / 8;
        const WaveRing& other = capture ? b->render : b->capture;
        if (other.buffer) {
            if (wf->nSamplesPerSec != ext->deviceInfo->SampleRate || bytesPerSample != b->bytesPerSample)
                return STATUS_INVALID_PARAMETER;
        } else {
            b->bytesPerSample = bytesPerSample;
            b->unusedBytesPerSample = ext->deviceInfo->SubslotSize > bytesPerSample
                                          ? ext->deviceInfo->SubslotSize - bytesPerSample
                                          : 0;
            const int bit = rateBit(wf->nSamplesPerSec);
            if (bit < 0 || !(ext->deviceInfo->RateMask & (1u << bit))) return STATUS_INVALID_PARAMETER;
            if (wf->nSamplesPerSec != ext->deviceInfo->SampleRate) {
                LockDevice(ext);
                NTSTATUS st = STATUS_INVALID_PARAMETER;
                if (!ext->lowLatencyClient) {
                    if (ext->engine) StopStreamingHeld(ext);
                    st = Reconfigure(ext, wf->nSamplesPerSec);
                    StartStreaming(ext);
                }
                UnlockDevice(ext);
                if (!NT_SUCCESS(st)) return st;
            }
        }
        NTSTATUS st = AllocateBuffer(kWaveBufferBytes, nullptr);
        if (!NT_SUCCESS(st)) return st;
        {
            const ConfigState* cs = ext->config;
            KIRQL old;
            KeAcquireSpinLock(&ext->portNamesLock, &old);
            WaveRing& r = ring(b);
            r.running = false;
            r.buffer = buffer;
            r.size = bufferSize;
            r.position = 0;
            r.width = bytesPerSample;
            r.byteOffset = b->unusedBytesPerSample;
            r.channels[0] = cs ? (capture ? cs->inPair[0] : cs->outPair[0]) : 0;
            r.channels[1] = cs ? (capture ? cs->inPair[1] : cs->outPair[1]) : 1;
            r.delays[0] = r.delays[1] = 0;
            KeReleaseSpinLock(&ext->portNamesLock, old);
        }
        KeWaitForSingleObject(&miniport->mutex, Executive, KernelMode, false, nullptr);
        miniport->streamRate = wf->nSamplesPerSec;
        KeReleaseMutex(&miniport->mutex, false);
        avgBytesPerSecond = wf->nAvgBytesPerSec;
        counted = true;
        InterlockedIncrement(&ext->streamUsers);
        LockDevice(ext);
        if (!ext->lowLatencyClient) StartStreaming(ext);
        UnlockDevice(ext);
        return STATUS_SUCCESS;
    }

    // IMiniportWaveCyclicStream
    NTSTATUS XH_COMCALL SetFormat(const KSDATAFORMAT* format) override {
        if (state == KSSTATE_RUN) return STATUS_INVALID_DEVICE_REQUEST;
        const WAVEFORMATEX* wf = waveFormatOf(format, true);
        if (!wf) return STATUS_INVALID_DEVICE_REQUEST;
        if (wf->nSamplesPerSec != lockedCurrentRate(ext)) return STATUS_INVALID_PARAMETER;
        if (wf->nChannels == 0) return STATUS_INVALID_PARAMETER;
        KeWaitForSingleObject(&miniport->mutex, Executive, KernelMode, false, nullptr);
        channels = wf->nChannels;
        bytesPerSample = wf->wBitsPerSample / 8;
        miniport->streamRate = wf->nSamplesPerSec;
        avgBytesPerSecond = wf->nAvgBytesPerSec;
        KeReleaseMutex(&miniport->mutex, false);
        return STATUS_SUCCESS;
    }
    ULONG XH_COMCALL SetNotificationFreq(ULONG interval, ULONG* framingSize) override {
        miniport->notificationInterval = interval;
        if (framingSize) *framingSize = miniport->streamRate * channels * bytesPerSample * interval / 1000;
        if (PortNameBlock* b = ext->portNames) b->notifyInterval = interval * miniport->streamRate / 1000;
        return interval;
    }
    NTSTATUS XH_COMCALL SetState(KSSTATE s) override {
        PortNameBlock* b = ext->portNames;
        if (!b || !ring(b).buffer) return STATUS_DEVICE_NOT_READY;
        if (s == KSSTATE_ACQUIRE) s = KSSTATE_STOP;
        if (s == state) return STATUS_SUCCESS;
        WaveRing& r = ring(b);
        KIRQL old;
        if (s == KSSTATE_STOP) {
            KeAcquireSpinLock(&ext->portNamesLock, &old);
            r.running = 0;
            r.position = 0;
            KeReleaseSpinLock(&ext->portNamesLock, old);
        } else if (s == KSSTATE_PAUSE) {
            KeAcquireSpinLock(&ext->portNamesLock, &old);
            r.running = 0;
            KeReleaseSpinLock(&ext->portNamesLock, old);
        } else {
            if (!LockDevice(ext, kSetStateWaitMs)) return STATUS_TIMEOUT;
            const ULONG perRequest = ext->engine ? ext->engine->framesPerRequest : 0;
            const ULONG rate = ext->deviceInfo->SampleRate;
            UnlockDevice(ext);
            if (miniport->streamRate == rate && uint64_t(bufferSize) * 1000 > uint64_t(perRequest) * rate * 2) {
                KeAcquireSpinLock(&ext->portNamesLock, &old);
                r.running = 1;
                KeReleaseSpinLock(&ext->portNamesLock, old);
            }
        }
        state = s;
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL GetPosition(ULONG* position) override {
        PortNameBlock* b = ext->portNames;
        KIRQL old;
        KeAcquireSpinLock(&ext->portNamesLock, &old);
        const WaveRing& r = ring(b);
        *position = r.size ? r.position % r.size : 0;
        KeReleaseSpinLock(&ext->portNamesLock, old);
        return STATUS_SUCCESS;
    }
    NTSTATUS XH_COMCALL NormalizePhysicalPosition(LONGLONG* position) override {
        const ULONG rate = miniport->streamRate;
        const ULONG frameBytes = channels * bytesPerSample;
        if (!rate || !frameBytes) return STATUS_INVALID_DEVICE_STATE;
        *position = *position * (10000000 / frameBytes) / rate;
        return STATUS_SUCCESS;
    }
    void XH_COMCALL Silence(PVOID b, ULONG count) override { std::memset(b, 0, count); }

    // IDmaChannel
    NTSTATUS XH_COMCALL AllocateBuffer(ULONG size, PHYSICAL_ADDRESS*) override {
        FreeBuffer();
        buffer = static_cast<UCHAR*>(ExAllocatePoolZero(NonPagedPoolNx, size, kPoolTag));
        if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;
        bufferSize = allocatedSize = size;
        return STATUS_SUCCESS;
    }
    void XH_COMCALL FreeBuffer() override {
        if (buffer) ExFreePoolWithTag(buffer, kPoolTag);
        buffer = nullptr;
        bufferSize = allocatedSize = 0;
    }
    ULONG XH_COMCALL TransferCount() override { return bufferSize; }
    ULONG XH_COMCALL MaximumBufferSize() override { return kWaveBufferBytes; }
    ULONG XH_COMCALL AllocatedBufferSize() override { return bufferSize; }
    ULONG XH_COMCALL BufferSize() override { return bufferSize; }
    void XH_COMCALL SetBufferSize(ULONG size) override {
        if (size < bufferSize) bufferSize = size;
    }
    PVOID XH_COMCALL SystemAddress() override { return buffer; }
    PHYSICAL_ADDRESS XH_COMCALL PhysicalAddress() override {
        PHYSICAL_ADDRESS a{};
        a.QuadPart = static_cast<LONGLONG>(reinterpret_cast<uintptr_t>(buffer));
        return a;
    }
    PVOID XH_COMCALL GetAdapterObject() override { return nullptr; }
    void XH_COMCALL CopyTo(PVOID d, PVOID s, ULONG n) override { std::memcpy(d, s, n); }
    void XH_COMCALL CopyFrom(PVOID d, PVOID s, ULONG n) override { std::memcpy(d, s, n); }
};

// The engine's notification: the wave port runs the miniport's service group.
void notifyPort(PortNameBlock* b) {
    WaveMiniport* m = b->miniport;
    if (m && m->port && m->group) m->port->Notify(m->group);
}

}  // namespace

NTSTATUS XH_COMCALL WaveMiniport::NewStream(IMiniportWaveCyclicStream** stream, IUnknown*, POOL_TYPE, ULONG pin,
                                            bool capture, const KSDATAFORMAT* format, IDmaChannel** dma,
                                            IServiceGroup** serviceGroup) {
    BOOLEAN& open = capture ? captureOpen : renderOpen;
    if (open) return STATUS_INSUFFICIENT_RESOURCES;
    LockDevice(ext);
    const WAVEFORMATEX* wf = waveFormatOf(format, true);
    NTSTATUS st = STATUS_INVALID_PARAMETER;
    // The rate may differ from the device's: the first stream reconfigures the device.
    if (wf && format->SubFormat == KSDATAFORMAT_SUBTYPE_PCM && formatFits(wf, false) && wf->nSamplesPerSec >= kMinRate &&
        wf->nSamplesPerSec <= kMaxRate) {
        auto* s = PoolNew<WaveStream>(NonPagedPoolNx, kWaveStreamTag, this, capture, pin);
        if (!s) {
            st = STATUS_INSUFFICIENT_RESOURCES;
        } else {
            st = s->init(wf);
            if (NT_SUCCESS(st)) {
                open = true;
                s->opened = true;
                if (ext->portNames) {
                    ext->portNames->miniport = this;
                    ext->portNames->notify = notifyPort;
                }
                *stream = s;
                s->AddRef();
                *dma = s;
                group->AddRef();
                *serviceGroup = group;
            } else {
                s->Release();
            }
        }
    }
    UnlockDevice(ext);
    return st;
}

// --- adapter-common, subdevice -------------------------------------------------------------------
NTSTATUS CreateAdapterCommon(DEVEXT* ext, IUnknown** adapterCommon) {
    auto* common = PoolNew<AdapterCommon>(NonPagedPoolNx, kPoolTag, ext);
    if (!common) return STATUS_INSUFFICIENT_RESOURCES;
    common->Init(ext->functionalDevice);
    if (ext->portNames) {
        if (ext->portNames->adapterCommon) ext->portNames->adapterCommon->Release();
        common->AddRef();
        ext->portNames->adapterCommon = static_cast<IAdapterCommon*>(common);
    }
    *adapterCommon = static_cast<IAdapterCommon*>(common);
    return STATUS_SUCCESS;
}

NTSTATUS KeepAlivePropertyHandler(PCPROPERTY_REQUEST* request) {
    request->ValueSize = 0;
    return STATUS_SUCCESS;
}

void WaveSubdeviceName(const DEVEXT* ext, char16_t (&name)[16]) {
    char text[16];
    if (ext->osFlags & kOsWin10OrLater) {
        std::snprintf(text, sizeof text, "Wave%04x%01x%u", ext->deviceDescriptor->idProduct,
                      static_cast<unsigned>(ext->deviceNumber), static_cast<unsigned>(ext->deviceInfo->SampleRate));
    } else {
        std::snprintf(text, sizeof text, "Wave");
    }
    size_t i = 0;
    for (; text[i] && i + 1 < std::size(name); ++i) name[i] = static_cast<char16_t>(text[i]);
    name[i] = 0;
}

NTSTATUS InstallWaveSubdevice(DEVEXT* ext, IResourceList* resources, const char16_t* name) {
    PortNameBlock* block = ext->portNames;
    if (!block || !block->adapterCommon) return STATUS_DEVICE_NOT_READY;
    IPort* port = nullptr;
    NTSTATUS st = PcNewPort(&port, CLSID_PortWaveCyclic);
    if (!NT_SUCCESS(st)) return st;
    auto* miniport = PoolNew<WaveMiniport>(NonPagedPoolNx, kPoolTag);
    if (!miniport) {
        port->Release();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    st = port->Init(ext->functionalDevice, nullptr, static_cast<IMiniportWaveCyclic*>(miniport), block->adapterCommon,
                    resources);
    if (NT_SUCCESS(st)) st = PcRegisterSubdevice(ext->functionalDevice, reinterpret_cast<const WCHAR*>(name), port);
    miniport->Release();
    if (!NT_SUCCESS(st)) {
        port->Release();
        return st;
    }
    IAdapterCommon* common = nullptr;
    if (NT_SUCCESS(block->adapterCommon->QueryInterface(IID_IAdapterCommon, reinterpret_cast<PVOID*>(&common)))) {
        IPortWaveCyclic** dest = common->WavePortDriverDest();
        if (*dest) (*dest)->Release();
        port->QueryInterface(IID_IPortWaveCyclic, reinterpret_cast<PVOID*>(dest));
        common->Release();
    }
    if (block->port) block->port->Release();
    block->port = static_cast<IPortWaveCyclic*>(port);
    size_t i = 0;
    for (; name[i] && i + 1 < std::size(block->waveName); ++i) block->waveName[i] = name[i];
    block->waveName[i] = 0;
    block->installed = true;
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    block->installTime = now.QuadPart;
    return STATUS_SUCCESS;
}

namespace {
void unregisterWave(DEVEXT* ext, PortNameBlock* block) {
    if (!block->installed || !block->port) return;
    IUnregisterSubdevice* u = nullptr;
    if (NT_SUCCESS(block->port->QueryInterface(IID_IUnregisterSubdevice, reinterpret_cast<PVOID*>(&u)))) {
        if (NT_SUCCESS(u->UnregisterSubdevice(ext->functionalDevice, block->port))) block->installed = false;
        u->Release();
    }
}

void dropWavePort(PortNameBlock* block) {
    IAdapterCommon* common = nullptr;
    if (block->adapterCommon &&
        NT_SUCCESS(block->adapterCommon->QueryInterface(IID_IAdapterCommon, reinterpret_cast<PVOID*>(&common)))) {
        IPortWaveCyclic** dest = common->WavePortDriverDest();
        if (*dest) (*dest)->Release();
        *dest = nullptr;
        common->Release();
    }
    if (block->port) block->port->Release();
    block->port = nullptr;
}
}  // namespace

NTSTATUS RecreateWaveSubdevice(DEVEXT* ext) {
    PortNameBlock* block = ext->portNames;
    if (!block || !block->installed) return STATUS_SUCCESS;
    unregisterWave(ext, block);
    if (!(ext->osFlags & kOsBeforeVista)) dropWavePort(block);
    char16_t name[16];
    if (ext->osFlags & kOsWin10OrLater) {
        WaveSubdeviceName(ext, name);
    } else {
        std::copy(std::begin(block->waveName), std::end(block->waveName), name);
    }
    return InstallWaveSubdevice(ext, nullptr, name);
}

namespace {

NTSTATUS openKey(HANDLE* key, HANDLE root, std::u16string_view name);
std::u16string upper(std::u16string_view s);

NTSTATUS setText(HANDLE key, const char16_t* name, std::u16string_view text, size_t limit) {
    std::u16string value(text.substr(0, std::min(text.size(), limit)));
    UNICODE_STRING u;
    RtlInitUnicodeString(&u, reinterpret_cast<const WCHAR*>(name));
    return ZwSetValueKey(key, &u, 0, REG_SZ, value.c_str(), static_cast<ULONG>((value.size() + 1) * 2));
}

}  // namespace

NTSTATUS SetInterfaceFriendlyNames(DEVEXT* ext) {
    const std::u16string_view product(reinterpret_cast<const char16_t*>(ext->productString.Buffer),
                                      ext->productString.Length / 2);
    for (const GUID* category : {&KSCATEGORY_AUDIO, &KSCATEGORY_RENDER, &KSCATEGORY_CAPTURE}) {
        WCHAR* list = nullptr;
        if (!NT_SUCCESS(IoGetDeviceInterfaces(category, ext->physicalDevice, DEVICE_INTERFACE_INCLUDE_NONACTIVE, &list)))
            continue;
        for (const WCHAR* link = list; link && *link;) {
            const std::u16string_view l(reinterpret_cast<const char16_t*>(link));
            UNICODE_STRING u{static_cast<USHORT>(l.size() * 2), static_cast<USHORT>(l.size() * 2),
                             const_cast<WCHAR*>(link)};
            HANDLE key = nullptr;
            if (NT_SUCCESS(IoOpenDeviceInterfaceRegistryKey(&u, KEY_ALL_ACCESS, &key))) {
                const std::u16string up = upper(l);
                if (up.find(u"WAVE") != std::u16string::npos) {
                    setText(key, u"FriendlyName", product, 130);
                } else if (up.find(u"MIDI") != std::u16string::npos) {
                    const char16_t c = l.back();
                    int n = -1;
                    if (c >= u'0' && c <= u'9') n = c - u'0';
                    else if (c >= u'a' && c <= u'f') n = c - u'a' + 10;
                    else if (c >= u'A' && c <= u'F') n = c - u'A' + 10;
                    std::u16string name(product.substr(0, std::min<size_t>(product.size(), 126)));
                    if (n >= 0) {
                        name += u'-';
                        for (char ch : std::to_string(n + 1)) name += static_cast<char16_t>(ch);
                    }
                    setText(key, u"FriendlyName", name, 130);
                }
                ZwClose(key);
            }
            link += l.size() + 1;
        }
        if (list) ExFreePool(list);
    }
    // The device instance key: the hardware key's parent.
    HANDLE hw = nullptr;
    if (!NT_SUCCESS(IoOpenDeviceRegistryKey(ext->physicalDevice, PLUGPLAY_REGKEY_DEVICE, KEY_ALL_ACCESS, &hw)))
        return STATUS_SUCCESS;
    alignas(8) UCHAR buffer[sizeof(KEY_NAME_INFORMATION) + 1024];
    ULONG got = 0;
    const NTSTATUS st = ZwQueryKey(hw, KeyNameInformation, buffer, sizeof buffer, &got);
    ZwClose(hw);
    if (!NT_SUCCESS(st)) return STATUS_SUCCESS;
    const auto* info = reinterpret_cast<const KEY_NAME_INFORMATION*>(buffer);
    std::u16string_view full(reinterpret_cast<const char16_t*>(info->Name), info->NameLength / 2);
    const size_t cut = full.rfind(u'\\');
    if (cut == std::u16string_view::npos) return STATUS_SUCCESS;
    HANDLE instance = nullptr;
    if (NT_SUCCESS(openKey(&instance, nullptr, full.substr(0, cut)))) {
        setText(instance, u"FriendlyName", product, 131);
        ZwClose(instance);
    }
    return STATUS_SUCCESS;
}

namespace {

constexpr const char16_t* kEndpointRoots[] = {
    u"\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture\\",
    u"\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\"};
constexpr const char16_t* kEndpointDevicePath = u"{233164c8-1b2c-4c7d-bc68-b671687a2567},1";
constexpr const char16_t* kEndpointFormats[] = {u"{e4870e26-3cc5-4cd2-ba46-ca0a9a70ed04},0",
                                                u"{f19f064d-082c-4e27-bc73-6882a1bb8e4c},0",
                                                u"{3d6e1656-2e50-4c4c-8d85-d0acae3c6c68},2"};
// A stored format: a header of 8 bytes, then the WAVEFORMATEX.
constexpr ULONG kStoredFormatOffset = 8;

NTSTATUS openKey(HANDLE* key, HANDLE root, std::u16string_view name) {
    UNICODE_STRING u{static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2),
                     const_cast<WCHAR*>(reinterpret_cast<const WCHAR*>(name.data()))};
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &u, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, root, nullptr);
    return ZwOpenKey(key, KEY_ALL_ACCESS, &oa);
}

// The value's data (up to `capacity` bytes); false when it is missing or longer.
bool readValue(HANDLE key, const char16_t* name, ULONG* type, UCHAR* data, ULONG capacity, ULONG* length) {
    UNICODE_STRING u;
    RtlInitUnicodeString(&u, reinterpret_cast<const WCHAR*>(name));
    alignas(8) UCHAR buffer[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + 1024];
    ULONG got = 0;
    if (!NT_SUCCESS(ZwQueryValueKey(key, &u, KeyValuePartialInformation, buffer, sizeof buffer, &got))) return false;
    const auto* info = reinterpret_cast<const KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
    if (info->DataLength > capacity) return false;
    std::memcpy(data, info->Data, info->DataLength);
    *type = info->Type;
    *length = info->DataLength;
    return true;
}

std::u16string upper(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

void fixEndpoint(DEVEXT* ext, HANDLE endpoint, std::u16string_view instance, ULONG rate) {
    HANDLE props = nullptr;
    if (!NT_SUCCESS(openKey(&props, endpoint, u"Properties"))) return;
    UCHAR data[1024];
    ULONG type = 0, length = 0;
    if (readValue(props, kEndpointDevicePath, &type, data, sizeof data, &length)) {
        const std::u16string text =
            upper(std::u16string_view(reinterpret_cast<const char16_t*>(data), length / 2).substr(0, length / 2));
        if (!instance.empty() && text.find(instance) != std::u16string::npos) {
            for (const char16_t* name : kEndpointFormats) {
                if (!readValue(props, name, &type, data, sizeof data, &length)) continue;
                // A value too short for its format is left as it is.
                if (length < kStoredFormatOffset + sizeof(WAVEFORMATEX)) continue;
                WAVEFORMATEX wf;
                std::memcpy(&wf, data + kStoredFormatOffset, sizeof wf);
                wf.nSamplesPerSec = rate;
                wf.nAvgBytesPerSec = rate * wf.nBlockAlign;
                std::memcpy(data + kStoredFormatOffset, &wf, sizeof wf);
                UNICODE_STRING u;
                RtlInitUnicodeString(&u, reinterpret_cast<const WCHAR*>(name));
                ZwSetValueKey(props, &u, 0, REG_BINARY, data, length);
            }
        }
    }
    (void)ext;
    ZwClose(props);
}

}  // namespace

NTSTATUS UpdateEndpointFormats(DEVEXT* ext) {
    if (ext->osFlags & kOsWin10OrLater) return STATUS_SUCCESS;
    if (!ext->deviceInfo) return STATUS_DEVICE_NOT_READY;
    const ULONG rate = ext->deviceInfo->SampleRate;
    const std::u16string instance =
        upper(std::u16string_view(reinterpret_cast<const char16_t*>(ext->instanceString.Buffer),
                                  ext->instanceString.Length / 2));
    for (const char16_t* root : kEndpointRoots) {
        std::u16string_view path(root);
        path.remove_suffix(1);  // no trailing separator for the open
        HANDLE rootKey = nullptr;
        if (!NT_SUCCESS(openKey(&rootKey, nullptr, path))) continue;
        NTSTATUS st = STATUS_SUCCESS;
        for (ULONG i = 0;; ++i) {
            alignas(8) UCHAR buffer[sizeof(KEY_BASIC_INFORMATION) + 512];
            ULONG got = 0;
            st = ZwEnumerateKey(rootKey, i, KeyBasicInformation, buffer, sizeof buffer, &got);
            if (st == STATUS_NO_MORE_ENTRIES) {
                st = STATUS_SUCCESS;
                break;
            }
            if (!NT_SUCCESS(st)) break;
            const auto* info = reinterpret_cast<const KEY_BASIC_INFORMATION*>(buffer);
            HANDLE endpoint = nullptr;
            if (!NT_SUCCESS(openKey(&endpoint, rootKey,
                                    std::u16string_view(reinterpret_cast<const char16_t*>(info->Name),
                                                        info->NameLength / 2))))
                continue;
            fixEndpoint(ext, endpoint, instance, rate);
            ZwClose(endpoint);
        }
        ZwClose(rootKey);
        if (!NT_SUCCESS(st)) return st;
    }
    return STATUS_SUCCESS;
}

void ReleaseWavePort(DEVEXT* ext) {
    PortNameBlock* block = ext->portNames;
    if (!block) return;
    unregisterWave(ext, block);
    dropWavePort(block);
    if (block->adapterCommon) block->adapterCommon->Release();
    block->adapterCommon = nullptr;
    block->installed = false;
}

}  // namespace xh::driver
