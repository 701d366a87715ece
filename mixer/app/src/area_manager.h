// The main window's central widget: owns the device memory object and runs the device
// connection (connect, identify, first requests, disconnect) and the masks over the window.
#pragma once

#include <QPointer>
#include <QWidget>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "quorvel/client.h"
#include "base_area.h"
#include "overlays.h"
#include "setup_data.h"

namespace xh::mixer {

class StatusObserver;

inline constexpr int kWindowWidth = 485;
inline constexpr int kWindowHeight = 504;

// Custom events shared by the program.
enum MixerEvent : int {
    EventDeviceAcquired = 1003,
    EventDeviceRequested = 1004,
    EventDeviceNotOwned = 1008,
    EventFirmVersion = 1010,
    EventDeviceAttached = 1012,
    EventSampleRate = 1013,
};

// The area manager's cover: no device, or a veil while the device is not usable.
class DeviceMask : public MaskWidget {
    Q_OBJECT
public:
    DeviceMask(QWidget* parent, bool noDevice);
    bool noDevice() const { return noDevice_; }

private:
    bool noDevice_;
};

class AreaManager : public QWidget {
    Q_OBJECT
public:
    explicit AreaManager(QWidget* mainWindow);
    ~AreaManager() override;

    bool startDeviceSession();
    bool stopDeviceSession();
    void showMask(bool show, bool noDevice);
    // The view part of the settings file; it travels in the scene memory's block, so without
    // one nothing is written or read.
    void writeViewSettings(QXmlStreamWriter& writer);
    void readViewSettings(QXmlStreamReader& reader);
    int viewSettingsReads() const { return viewSettingsReads_; }

    client::IXHQuorvel* memory() const { return setupData_->memoryApi(); }
    client::IModelService* service() const { return setupData_->modelService(); }
    SetupData* setupData() const { return setupData_; }
    BaseArea* toolArea() const { return toolArea_; }
    BaseArea* mixerArea() const { return mixerArea_; }
    BaseArea* masterArea() const { return masterArea_; }
    // Status callbacks of the device memory service, on any thread.
    client::IStatusObserver* statusSink() const;
    DeviceMask* mask() const { return mask_; }

protected:
    void customEvent(QEvent* event) override;

private:
    void showDisable();

    SetupData* setupData_ = nullptr;
    QWidget* container_ = nullptr;
    BaseArea* toolArea_ = nullptr;
    BaseArea* mixerArea_ = nullptr;
    BaseArea* masterArea_ = nullptr;
    StatusObserver* statusSink_ = nullptr;
    QPointer<DeviceMask> mask_;
    int viewSettingsReads_ = 0;
};

}  // namespace xh::mixer
