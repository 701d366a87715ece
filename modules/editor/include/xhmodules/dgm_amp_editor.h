// The amp modules' editors: the amp panel of the twin plug-in for one model, on the model's
// block of device elements, with four meters (input and output, left and right) read from the
// device's meter frame.
//
// Threads: meter frames arrive on the service's meter thread. The four levels are kept there
// and put into the effect's VU buffer on the GUI thread, with the repaint.
#pragma once

#include "amp_model.h"
#include "xhmodules/dgmblockeditor.h"
#include "xhmodules/module_observers.h"

namespace Kestrafin::Module {

class DgmAmpStorage : public ZFervParameterStorage {};

// The meters' indices in the device's meter frame (the same on every channel) and the level
// of a meter value: its step in the 34 level thresholds, over 34.
inline constexpr int kAmpMeterCount = 4;
int ampMeterIndex(int meter);
float ampMeterLevel(uint32_t value);

// The model's text table and address map.
const TextTableEntry* ampBitmapTable(ampsim::AmpModel model);
const AddressTableEntry* ampAddressMap(ampsim::AmpModel model);
ElementBlock ampElementBlock(ampsim::AmpModel model);

class DgmAmpEditor : public DgmBlockEditor {
    Q_OBJECT
public:
    DgmAmpEditor(QWidget* parent, ampsim::AmpModel model);
    // Removes and deletes the meter observer, releases the model service.
    ~DgmAmpEditor() override;

    // The base's, then the model service of api.
    void setMemoryApi(xh::client::IXHQuorvel* api) override;
    // A frame shorter than the meters' indices leaves the meters as they were.
    void onMeterValues(const uint32_t* values, uint32_t count) override;

    ampsim::AmpModel model() const { return mModel; }
    xh::client::IModelService* modelService() const { return mMeters.service(); }
    MeterObserver* meterObserver() { return mMeters.observer(); }

protected:
    // Adds the meter observer to the model service on every channel set (the service keeps
    // duplicates; the destructor's removal takes out every one).
    void onChannelSet() override;
    void onRepaintEvent() override;

private:
    ampsim::AmpModel mModel;
    ModuleMeters mMeters{this};
    MeterLevels<kAmpMeterCount> mLevels;
};

class DgmCleanEditor : public DgmAmpEditor {
    Q_OBJECT
public:
    explicit DgmCleanEditor(QWidget* parent) : DgmAmpEditor(parent, ampsim::kAmpClean) {}
};

class DgmCrunchEditor : public DgmAmpEditor {
    Q_OBJECT
public:
    explicit DgmCrunchEditor(QWidget* parent) : DgmAmpEditor(parent, ampsim::kAmpCrunch) {}
};

class DgmLeadEditor : public DgmAmpEditor {
    Q_OBJECT
public:
    explicit DgmLeadEditor(QWidget* parent) : DgmAmpEditor(parent, ampsim::kAmpLead) {}
};

class DgmDriveEditor : public DgmAmpEditor {
    Q_OBJECT
public:
    explicit DgmDriveEditor(QWidget* parent) : DgmAmpEditor(parent, ampsim::kAmpDrive) {}
};

}  // namespace Kestrafin::Module
