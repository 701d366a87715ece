// The amp storages of the interface-model amps (CLEAN, CRUNCH, LEAD, DRIVE builds): each
// model's parameters on its device elements and the shared bypass, and four meters (input and
// output, left and right) on the device's level steps.
#pragma once

#include "devparam/address_tables.h"
#include "zfervparameterstorage.h"

namespace Kestrafin::Link {

class ZTubelineLinkedStorage : public ZFervParameterStorage {
public:
    explicit ZTubelineLinkedStorage(xhlink::AmpKind kind);
    ~ZTubelineLinkedStorage() override;

    xhlink::AmpKind getAmpKind() const { return mKind; }
    int32_t getPluginKind() override;
    uint16_t meterSource(int32_t meter) override;

private:
    xhlink::AmpKind mKind;
};

class ZTubelineCleanLinkedStorage : public ZTubelineLinkedStorage {
public:
    ZTubelineCleanLinkedStorage() : ZTubelineLinkedStorage(xhlink::kAmpClean) {}
};

class ZTubelineCrunchLinkedStorage : public ZTubelineLinkedStorage {
public:
    ZTubelineCrunchLinkedStorage() : ZTubelineLinkedStorage(xhlink::kAmpCrunch) {}
};

class ZTubelineLeadLinkedStorage : public ZTubelineLinkedStorage {
public:
    ZTubelineLeadLinkedStorage() : ZTubelineLinkedStorage(xhlink::kAmpLead) {}
};

class ZTubelineDriveLinkedStorage : public ZTubelineLinkedStorage {
public:
    ZTubelineDriveLinkedStorage() : ZTubelineLinkedStorage(xhlink::kAmpDrive) {}
};

}  // namespace Kestrafin::Link
