/*
 * One class serves the four amp kinds: the kind given to the constructor selects the address table
 * and the plug-in kind, while the meter definitions are the same for each kind.
 */
#include "ztubelinelinkedstorage.h"

namespace Kestrafin::Link {

ZTubelineLinkedStorage::ZTubelineLinkedStorage(devparam::AmpKind kind) : mKind(kind) {
    setAddressTable(devparam::AmpAddressTable(kind));
    readAllValues();
    setMeterDefinitions(devparam::kAmpMeters, devparam::kAmpMeterCount);
}

ZTubelineLinkedStorage::~ZTubelineLinkedStorage() {
    detachAll();
}

int32_t ZTubelineLinkedStorage::getPluginKind() {
    return devparam::AmpPluginKind(mKind);
}

uint16_t ZTubelineLinkedStorage::meterSource(int32_t meter) {
    return devparam::AmpMeterSource(meter);
}

}  // namespace Kestrafin::Link
