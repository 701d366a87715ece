// The main window's central widget: owns the device memory object and runs the device
// connection (connect, identify, first requests, disconnect) and the masks over the window.
#pragma once

#include <QPointer>
#include <QWidget>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "quorvel/client.h"

namespace xh::mixer {

class StatusSink;

inline constexpr int kWindowWidth = 485;
inline constexpr int kWindowHeight = 504;

// Custom events shared by the program.
enum MixerEvent : int {
    EventDeviceAcquired = 1003,
    EventDeviceRequested = 1004,
    EventDeviceNotOwned = 1008,
    EventStatusPresence = 1009,
    EventFirmVersion = 1010,
};

// A plain label that covers the window while the device is missing or not usable.
class MaskWidget : public QWidget {
    Q_OBJECT
public:
    MaskWidget(QWidget* parent, bool noDevice);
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

    client::IXHQuorvel* memory() const { return memory_; }
    client::IModelService* service() const { return service_; }
    MaskWidget* mask() const { return mask_; }
    bool deviceInUse = false;  // mirrors the main window's state

protected:
    void customEvent(QEvent* event) override;

private:
    void showDisable();

    client::IXHQuorvel* memory_ = nullptr;
    client::IModelService* service_ = nullptr;
    StatusSink* statusSink_ = nullptr;
    QPointer<MaskWidget> mask_;
    int outputChannel_ = 0;
    int viewSettingsReads_ = 0;
};

}  // namespace xh::mixer
