// The channel-strip module's editor: the strip editor of the twin plug-in on the channel
// strip's elements of one DSP effect unit (compressor, morph position, equaliser, 28 to 48),
// the morph data's name (element 65, no parameter), the mono or stereo look chosen at run time
// and three meters (gain reduction, level left and right) read from the device's meter frame.
//
// Threads: meter frames arrive on the service's meter thread. The three levels are kept there
// and put into the effect's VU buffer on the GUI thread, with the repaint.
#pragma once

#include <atomic>
#include <cstdint>

#include "chstrip_device_storage.h"
#include "xhmodules/dgmblockeditor.h"
#include "xhmodules/module_observers.h"
#include "xhclient/meter_frame.h"
#include "zchannel_stripeditor.h"

namespace Kestrafin::Module {

// The strip's storage on the module base, with the device's morph data.
class DgmKaleoFxStorage : public chstrip::ChStripDeviceStorage<ZFervParameterStorage> {
public:
    DgmKaleoFxStorage();
};

// The strip editor of the module: a chosen morph-data entry also goes to the device as its
// morph table, and the device's morph name chooses the entry.
class DgmKaleoFxGuiEditor : public ZChannel_StripEditor {
public:
    DgmKaleoFxGuiEditor(ZEditorWrapper* wrapper, DgmKaleoFxStorage* storage)
        : ZChannel_StripEditor(wrapper), mStorage(storage) {}
    void CloseMorphDataBrowser() override;
    // The entry whose name is the device's morph name becomes the current one (none when no
    // entry has it), and the browser follows.
    void SyncMorphDataWithDevice();

private:
    DgmKaleoFxStorage* mStorage;
};

// The module's address map (21 pairs; the overall bypass has no element) and bitmap table.
const AddressTableEntry* kaleoAddressMap();
const TextTableEntry* kaleoBitmapTable();

class DgmKaleoFxEditor : public DgmBlockEditor {
    Q_OBJECT
public:
    static constexpr int kMeterChannels = 3;
    // The meter frame must reach the last strip level (index 30); channels above 3 have no
    // meters.
    static constexpr int kMeterChannelLast = int(xh::client::kStripMeterChannels) - 1;
    static constexpr uint32_t kMeterFrameMinimum = xh::client::StripLevelValue(kMeterChannelLast) + 1;

    explicit DgmKaleoFxEditor(QWidget* parent);
    // Unregisters the meter observer, then the base's.
    ~DgmKaleoFxEditor() override;

    // The base's, then the model service of api.
    void setMemoryApi(xh::client::IXHQuorvel* api) override;
    // The storage's flag and the strip editor's look.
    void setStereo(bool stereo) override;
    // The morph name (65) chooses the morph-data entry; other addresses are ignored.
    void onUnmappedAddress(int address, int value) override;
    // Gain reduction at 16 + 2 x channel, levels at 24 and 26 + 2 x p (p the channel, even when
    // stereo). A short frame or a channel above 3 leaves the meters as they were. Any thread.
    void onMeterValues(const uint32_t* values, uint32_t count) override;
    // 1 above 8191 (as unsigned), else value / 8191.
    virtual float meterToLevel(int value);
    // The low 13 bits over 8191.
    virtual float meterBitsToLevel(int value);

    bool isStereo() const { return mStereo.load(std::memory_order_relaxed); }
    DgmKaleoFxStorage* stripStorage() const { return static_cast<DgmKaleoFxStorage*>(storage()); }
    DgmKaleoFxGuiEditor* stripEditor() const { return static_cast<DgmKaleoFxGuiEditor*>(guiEditor()); }
    KLMD_Manager* morphDataManager() const;
    xh::client::IModelService* modelService() const { return mMeters.service(); }
    MeterObserver* meterObserver() { return mMeters.observer(); }

protected:
    // The meter observer added once more. The base then moves the elements from the previous
    // channel to this one: the morph position first, then 28 to 48, then the morph name.
    void onChannelSet() override;
    void onRepaintEvent() override;
    // The strip editor's focus hooks; a drag is not ended on focus loss here.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Read by the meter thread too.
    std::atomic<bool> mStereo{false};
    std::atomic<int> mMeterChannel{0};
    ModuleMeters mMeters{this};
    MeterLevels<kMeterChannels> mLevels;
};

}  // namespace Kestrafin::Module
