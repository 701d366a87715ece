// Valid records as applications hand them to the driver: stream parameters, a client's wave
// data range and a PCM wave format. Shared by the tests and the fuzz targets' seeds.
#pragma once

#include "driver/adapter/devext.h"
#include "xhkernel/portcls.h"

namespace xh::driver::test {

// Valid version 4 values.
inline ZKUSB_STREAM_PARAMS validParams() {
    ZKUSB_STREAM_PARAMS p{};
    p.FirstPacketLatency = 8;
    p.ClassicFramesPerIrp = 4;
    p.MaxIrpNumber = 4;
    p.PreSendFrames = 100;
    p.OutputFrameDelay = 2;
    p.BufferThreadPriority = 15;
    p.BulkRequestPeriod = 1000;
    p.ClassicFramesPerIrp2 = 2;
    return p;
}

inline km::KSDATARANGE_AUDIO clientRange(ULONG minBits = 8, ULONG maxBits = 32, ULONG minRate = 8000,
                                         ULONG maxRate = 768000) {
    km::KSDATARANGE_AUDIO r{};
    r.DataRange.FormatSize = sizeof r;
    r.DataRange.MajorFormat = km::KSDATAFORMAT_TYPE_AUDIO;
    r.DataRange.SubFormat = km::KSDATAFORMAT_SUBTYPE_PCM;
    r.DataRange.Specifier = km::KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    r.MaximumChannels = 8;
    r.MinimumBitsPerSample = minBits;
    r.MaximumBitsPerSample = maxBits;
    r.MinimumSampleFrequency = minRate;
    r.MaximumSampleFrequency = maxRate;
    return r;
}

// Two channels of PCM; the extensible form unless `extensible` is false (then the plain
// WAVEFORMATEX record, its size in FormatSize).
inline km::KSDATAFORMAT_WAVEFORMATEXTENSIBLE pcm(ULONG rate, USHORT bits, bool extensible = true) {
    km::KSDATAFORMAT_WAVEFORMATEXTENSIBLE f{};
    f.DataFormat.FormatSize = extensible ? sizeof f : sizeof(km::KSDATAFORMAT_WAVEFORMATEX);
    f.DataFormat.MajorFormat = km::KSDATAFORMAT_TYPE_AUDIO;
    f.DataFormat.SubFormat = km::KSDATAFORMAT_SUBTYPE_PCM;
    f.DataFormat.Specifier = km::KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    km::WAVEFORMATEX& w = f.WaveFormatExt.Format;
    w.wFormatTag = extensible ? km::WAVE_FORMAT_EXTENSIBLE : km::WAVE_FORMAT_PCM;
    w.nChannels = 2;
    w.nSamplesPerSec = rate;
    w.wBitsPerSample = bits;
    w.nBlockAlign = static_cast<USHORT>(bits / 8 * 2);
    w.nAvgBytesPerSec = rate * w.nBlockAlign;
    w.cbSize = extensible ? 22 : 0;
    f.WaveFormatExt.wValidBitsPerSample = bits;
    f.WaveFormatExt.dwChannelMask = 3;
    f.WaveFormatExt.SubFormat = km::KSDATAFORMAT_SUBTYPE_PCM;
    return f;
}

}  // namespace xh::driver::test
