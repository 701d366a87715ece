#include "ztubelinelinkedstorage.h"

namespace Kestrafin::Link {

ZTubelineLinkedStorage::ZTubelineLinkedStorage(xhlink::AmpKind kind) : mKind(kind) {
    setAddressTable(xhlink::AmpAddressTable(kind));
    readAllValues();
    setMeterDefinitions(xhlink::kAmpMeters, xhlink::kAmpMeterCount);
}

ZTubelineLinkedStorage::~ZTubelineLinkedStorage() {
    detachAll();
}

int32_t ZTubelineLinkedStorage::getPluginKind() {
    return xhlink::AmpPluginKind(mKind);
}

uint16_t ZTubelineLinkedStorage::meterSource(int32_t meter) {
    return xhlink::AmpMeterSource(meter);
}

}  // namespace Kestrafin::Link
