// The channel-strip storage of the interface-model channel strips (mono and stereo builds):
// the 22 channel-strip parameters on the compressor, morph and equaliser elements of one
// device channel, the three strip meters, the device's morph data and the morph-data library.
#pragma once

#include <string>

#include "chstrip_device_storage.h"
#include "zfervparameterstorage.h"

namespace Kestrafin::Link {

class ZChannel_StripLinkedStorage : public chstrip::ChStripDeviceStorage<ZFervParameterStorage> {
public:
    // stereo is the build's layout; folder the morph-data folder (empty: the default one).
    explicit ZChannel_StripLinkedStorage(bool stereo, std::string folder = GetMorphDataFolderOverride());
    ~ZChannel_StripLinkedStorage() override;

    bool isStereo() const { return mStereo; }

    int32_t getPluginKind() override;
    // Marks the new private memory's channel 0 as a stereo or mono strip first.
    void setAuxMemoryApi(IXHQuorvel* memory) override;
    // Observers also see the morph name (element 65).
    void adviseAddresses(IXHQuorvel* memory, uint16_t channel, IMemObserver* observer) override;
    void unadviseAddresses(IXHQuorvel* memory, uint16_t channel, IMemObserver* observer) override;
    // Copies morph name, morph table, morph position, then the strip's other elements.
    uint8_t copyDeviceState(IXHQuorvel* from, uint16_t fromChannel, IXHQuorvel* to, uint16_t toChannel,
                            bool useStored) override;
    // "k" counts only for the frequencies, and the ratio's "INF" draws as 3000.
    double displayNumber(int32_t index, int32_t deviceValue) override;
    uint16_t meterSource(int32_t meter) override;

private:
    bool mStereo;
};

}  // namespace Kestrafin::Link
