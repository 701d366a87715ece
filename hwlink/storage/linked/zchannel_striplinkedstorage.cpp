/*
 * Carries a channel strip's settings between device memories and turns its value texts into
 * numbers for drawing. The base storage binds the memory and calls back into the overrides here:
 * adviseAddresses and unadviseAddresses add the morph name to the mapped addresses, and
 * copyDeviceState moves the state when the binding changes. Copy order matters, because writing
 * the morph position changes other elements. The constructor sets the address table before it
 * reads values, since reading walks that table.
 */
#include "zchannel_striplinkedstorage.h"

namespace Kestrafin::Link {

namespace {

// Parameter indices whose "k" texts are kilohertz: side-chain, high, mid and low frequency.
bool IsFrequencyIndex(int32_t index) {
    return index == 7 || index == 10 || index == 12 || index == 15;
}

constexpr int32_t kRatioIndex = 3;
constexpr double kRatioInfinity = 3000.0;

}  // namespace

ZChannel_StripLinkedStorage::ZChannel_StripLinkedStorage(bool stereo, std::string folder)
    : ChStripDeviceStorage(std::move(folder)), mStereo(stereo) {
    setAddressTable(devparam::kStripAddressTable);
    readAllValues();
    setMeterDefinitions(devparam::kStripMeters, devparam::kStripMeterCount);
}

ZChannel_StripLinkedStorage::~ZChannel_StripLinkedStorage() {
    // Has to run here: once the base destructor runs, virtual calls no longer reach this class's
    // unadviseAddresses, and observers would stay advised on the morph name.
    detachAll();
}

int32_t ZChannel_StripLinkedStorage::getPluginKind() {
    return devparam::StripPluginKind(mStereo);
}

void ZChannel_StripLinkedStorage::setAuxMemoryApi(IXHQuorvel* memory) {
    // Written before the base call, which may bind this memory and read every mapped value from
    // it.
    if (memory) memory->SetValue(xh::client::FxStereoLinkOnf, 0, mStereo ? 1 : 0, 0, 0, true);
    ZFervParameterStorage::setAuxMemoryApi(memory);
}

void ZChannel_StripLinkedStorage::adviseAddresses(IXHQuorvel* memory, uint16_t channel, IMemObserver* observer) {
    ZFervParameterStorage::adviseAddresses(memory, channel, observer);
    if (memory && observer) memory->AdviseValueObserver(xh::client::MorphSystemName, channel, observer);
}

void ZChannel_StripLinkedStorage::unadviseAddresses(IXHQuorvel* memory, uint16_t channel, IMemObserver* observer) {
    if (memory && observer) memory->UnadviseValueObserver(xh::client::MorphSystemName, channel, observer);
    ZFervParameterStorage::unadviseAddresses(memory, channel, observer);
}

uint8_t ZChannel_StripLinkedStorage::copyDeviceState(IXHQuorvel* from, uint16_t fromChannel, IXHQuorvel* to,
                                                     uint16_t toChannel, bool useStored) {
    // Two channels of one memory count as the same place, so nothing is copied between them.
    if (!from || !to || from == to) return useStored ? 1 : 0;
    const bool stored = readsStoredImage(from, useStored);
    for (uint32_t i = 0; i < uint32_t(devparam::kMorphNameBytes); ++i)
        copyValue(from, fromChannel, to, toChannel, xh::client::MorphSystemName, i, stored);
    // The morph table's channel field is channel x 9 + point.
    for (uint16_t e = xh::client::MorphCompAttack; e <= xh::client::MorphEqPeqGain; ++e)
        for (uint16_t n = 0; n < devparam::kMorphPointCount; ++n)
            copyValue(from, uint16_t(fromChannel * devparam::kMorphPointCount + n), to,
                      uint16_t(toChannel * devparam::kMorphPointCount + n), e, 0, stored);
    // The morph position before the values it would otherwise overwrite.
    copyValue(from, fromChannel, to, toChannel, xh::client::FxMorphValue, 0, stored);
    // The position was written above; writing it again here would overwrite values this loop has
    // just copied.
    for (uint16_t e = xh::client::FxCompBypass; e <= xh::client::FxEqPeqGain; ++e)
        if (e != xh::client::FxMorphValue) copyValue(from, fromChannel, to, toChannel, e, 0, stored);
    // Tells only what was asked for: with useStored set and an unconnected source, live values are
    // copied and the result is still 1.
    return useStored ? 1 : 0;
}

double ZChannel_StripLinkedStorage::displayNumber(int32_t index, int32_t deviceValue) {
    char text[devparam::kMeterTextSize] = {};
    if (!deviceText(index, deviceValue, text)) return deviceValue;
    const devparam::LeadingNumber n = devparam::ReadLeadingNumber(text);
    // Tested before the missing-number check, which would otherwise return the device value for a
    // text that holds no number.
    if (n.rest == "INF" && index == kRatioIndex) return kRatioInfinity;
    if (!n.value) return deviceValue;
    if (n.rest.empty()) return *n.value;
    // With index 10, "2.5k" gives 2500; with an index outside the frequency set the same text
    // gives the raw device value.
    if (n.rest == "k" && IsFrequencyIndex(index)) return *n.value * 1000.0;
    return deviceValue;
}

uint16_t ZChannel_StripLinkedStorage::meterSource(int32_t meter) {
    return devparam::StripMeterSource(meter, getChannel());
}

}  // namespace Kestrafin::Link
