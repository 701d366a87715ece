/*
 * Feeds two channel-strip cores, one mono and one stereo, with the same sample rate and the same
 * plain parameter values. The graph queries are then answered by the core of the layout chosen
 * with SetStereo. Because each write reaches both cores, switching the layout needs no new Sync.
 * Values arrive through SetPlainValue, either directly, from Sync or from SetNormalizedValue.
 */
#include "chstrip_curvecore.h"

#include "old/zparameterstoragebase.h"

namespace chstrip::gui {

CurveCore::CurveCore() = default;

void CurveCore::SetSampleRate(double inRate) {
    mMono.SetSampleRate(inRate);
    mStereoCore.SetSampleRate(inRate);
}

void CurveCore::Sync(ZParameterStorageBase* inStorage) {
    if (!inStorage) return;
    const int32_t count = inStorage->GetNumParameters();
    // The storage index doubles as the core's parameter index, so both must number the parameters
    // alike.
    for (int32_t i = 0; i < count; ++i) SetPlainValue(i, inStorage->GetPlainValue(i));
}

void CurveCore::SetNormalizedValue(ZParameterStorageBase* inStorage, int32_t inIndex, float inValue) {
    if (!inStorage || inIndex < 0 || inIndex >= inStorage->GetNumParameters()) return;
    // The cores take plain values, so the storage must convert the normalised one first.
    SetPlainValue(inIndex, inStorage->NormalizedToPlain(inIndex, inValue));
}

void CurveCore::SetPlainValue(int32_t inIndex, float inPlain) {
    mMono.SetParameter(inIndex, inPlain);
    mStereoCore.SetParameter(inIndex, inPlain);
}

double CurveCore::GetCompressorCurveDb(double inInputDb) const {
    return mStereo ? mStereoCore.GetCompressorCurveDb(inInputDb) : mMono.GetCompressorCurveDb(inInputDb);
}

double CurveCore::GetEqResponse(double inFrequency, int16_t inBand) const {
    return mStereo ? mStereoCore.GetEqResponse(inFrequency, inBand) : mMono.GetEqResponse(inFrequency, inBand);
}

double CurveCore::GetBandFrequency(int32_t inBand) const {
    return mStereo ? mStereoCore.GetBandFrequency(inBand) : mMono.GetBandFrequency(inBand);
}

double CurveCore::GetBandGain(int32_t inBand) const {
    return mStereo ? mStereoCore.GetBandGain(inBand) : mMono.GetBandGain(inBand);
}

double CurveCore::GetEqParameterValue(int32_t inIndex) const {
    return mStereo ? mStereoCore.GetEqParameterValue(inIndex) : mMono.GetEqParameterValue(inIndex);
}

}  // namespace chstrip::gui
