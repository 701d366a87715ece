// The channel-strip core that the editor's graphs draw from: one core of each channel layout
// on a quiet effect of their own, fed with the parameter storage's plain values. The
// plug-in, the mixer's module and the linked builds all have a storage, so the graphs work
// the same in each, and they never read the audio thread's core. UI thread only.
#pragma once

#include <cstdint>

#include "channel_strip.h"
#include "dsp/zquietwrapper.h"
#include "old/zoldeffect.h"

class ZParameterStorageBase;

namespace chstrip::gui {

class CurveCore {
public:
    CurveCore();
    CurveCore(const CurveCore&) = delete;
    CurveCore& operator=(const CurveCore&) = delete;

    // Which layout answers the queries.
    void SetStereo(bool inStereo) { mStereo = inStereo; }
    bool IsStereo() const { return mStereo; }
    void SetSampleRate(double inRate);

    // Every parameter from the storage's plain values; nothing without a storage.
    void Sync(ZParameterStorageBase* inStorage);
    // One parameter's normalised value, converted by the storage; nothing without a storage
    // or for an index outside it.
    void SetNormalizedValue(ZParameterStorageBase* inStorage, int32_t inIndex, float inValue);
    // A plain value straight into both layouts.
    void SetPlainValue(int32_t inIndex, float inPlain);

    double GetCompressorCurveDb(double inInputDb) const;
    double GetEqResponse(double inFrequency, int16_t inBand) const;
    double GetBandFrequency(int32_t inBand) const;
    double GetBandGain(int32_t inBand) const;
    double GetEqParameterValue(int32_t inIndex) const;
    static int32_t FindNearestStep(int32_t inIndex, double inValue) { return chstrip::FindNearestStep(inIndex, inValue); }

    Channel_Strip_Mono* GetMonoCore() { return &mMono; }
    Channel_Strip_Stereo* GetStereoCore() { return &mStereoCore; }

private:
    ZQuietWrapper mWrapper;
    ZOldEffect mEffect{&mWrapper};
    Channel_Strip_Mono mMono{&mEffect};
    Channel_Strip_Stereo mStereoCore{&mEffect};
    bool mStereo = false;
};

}  // namespace chstrip::gui
