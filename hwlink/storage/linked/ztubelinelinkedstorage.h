// The amp storages of the interface-model amps (CLEAN, CRUNCH, LEAD, DRIVE builds): each
// model's parameters on its device elements and the shared bypass, and four meters (input and
// output, left and right) on the device's level steps.
#pragma once

#include "devparam/address_tables.h"
#include "zfervparameterstorage.h"

namespace Kestrafin::Link {

class ZTubelineLinkedStorage : public ZFervParameterStorage {
public:
    explicit ZTubelineLinkedStorage(devparam::AmpKind kind);
    ~ZTubelineLinkedStorage() override;

    devparam::AmpKind getAmpKind() const { return mKind; }
    int32_t getPluginKind() override;
    uint16_t meterSource(int32_t meter) override;

private:
    devparam::AmpKind mKind;
};

class ZTubelineCleanLinkedStorage : public ZTubelineLinkedStorage {
public:
    ZTubelineCleanLinkedStorage() : ZTubelineLinkedStorage(devparam::kAmpClean) {}
};

class ZTubelineCrunchLinkedStorage : public ZTubelineLinkedStorage {
public:
    ZTubelineCrunchLinkedStorage() : ZTubelineLinkedStorage(devparam::kAmpCrunch) {}
};

class ZTubelineLeadLinkedStorage : public ZTubelineLinkedStorage {
public:
    ZTubelineLeadLinkedStorage() : ZTubelineLinkedStorage(devparam::kAmpLead) {}
};

class ZTubelineDriveLinkedStorage : public ZTubelineLinkedStorage {
public:
    ZTubelineDriveLinkedStorage() : ZTubelineLinkedStorage(devparam::kAmpDrive) {}
};

}  // namespace Kestrafin::Link
