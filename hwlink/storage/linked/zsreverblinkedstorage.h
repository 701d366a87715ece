// The reverb storage of the interface-model reverbs (Hall, Room, Plate builds): the twelve
// reverb parameters on the device's reverb elements (channel 0), the build's reverb type
// written into the private memory, and the device's value texts with their units.
#pragma once

#include "devparam/address_tables.h"
#include "sreverb_storage.h"
#include "zfervparameterstorage.h"

namespace Kestrafin::Link {

class ZSReverbLinkedStorage : public ZFervParameterStorage, public sreverb::ReverbLogicHolder {
public:
    explicit ZSReverbLinkedStorage(devparam::ReverbType type);
    ~ZSReverbLinkedStorage() override;

    devparam::ReverbType getReverbType() const { return mType; }
    // The editor state kept with the plug-in (the editor finds it through the holder).
    sreverb::ReverbStorageLogic& Logic() override { return mLogic; }

    int32_t getPluginKind() override;
    // Writes the build's type into the new private memory first.
    void setAuxMemoryApi(IXHQuorvel* memory) override;
    // Copies the type first, then the bypass and the other reverb elements.
    uint8_t copyDeviceState(IXHQuorvel* from, uint16_t fromChannel, IXHQuorvel* to, uint16_t toChannel,
                            bool useStored) override;
    // The device's text followed by the parameter's unit ("s", "ms", "Hz", "%").
    void GetValueText(int32_t index, float plain, char* buffer, int32_t len) override;

private:
    devparam::ReverbType mType;
    sreverb::ReverbStorageLogic mLogic;
};

}  // namespace Kestrafin::Link
