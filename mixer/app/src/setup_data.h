// The mixer's central model: the device memory object, the mixer settings that are not
// device values, the channel effect assignment and the fixed channel layout.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

#include "quorvel/client.h"

namespace xh::mixer {

class MuteSolo;
class SceneMemory;
class EffectManager;
class MasterEffectManager;
struct MuteMemory;

class SetupData : public QObject {
    Q_OBJECT
public:
    explicit SetupData(QObject* parent = nullptr);
    // Works on the given device memory object (a reference is taken) instead of creating one.
    SetupData(QObject* parent, client::IXHQuorvel* memory);
    ~SetupData() override;

    client::IXHQuorvel* memoryApi() const { return memoryApi_; }
    client::IModelService* modelService() const { return modelService_; }
    // Present only when the device memory object and its model service were created.
    SceneMemory* sceneMemory() const { return sceneMemory_; }
    EffectManager* effectManager() const { return effectManager_; }
    MasterEffectManager* masterEffectManager() const { return masterEffectManager_; }
    MuteSolo* muteSolo() const { return muteSolo_; }

    int knobMouseControl() const { return knobMouseControl_; }
    int sliderMouseControl() const { return sliderMouseControl_; }
    int samplingFrequency() const { return samplingFrequency_; }
    int viewType() const { return viewType_; }
    int outputChannel() const { return outputChannel_; }
    int mode() const { return mode_; }
    bool blind() const { return blind_; }
    bool deviceInUse() const { return deviceInUse_; }
    QString version() const { return QStringLiteral("1.0.1"); }

    void setViewType(int v);
    void setSamplingFrequency(int index);
    void setKnobMouseControl(int v);
    void setSliderMouseControl(int v);
    void setBlind(bool b);
    void setDeviceInUse(bool inUse) { deviceInUse_ = inUse; }
    // Only an output that has a mix tab is taken; anything else is ignored.
    void setOutputChannel(int ch);
    // The output mixes of this device: one, "MIX 1". The mix elements of a second output would
    // be the next elements of the memory map, which belong to other values.
    static int outputCount() { return 1; }
    static bool isOutputChannel(int ch) { return ch >= 0 && ch < outputCount(); }
    void setHpfFrequency(int v);
    bool isPairLinked(int index) const;

    // The four inputs' insert points from a scene record (all 0 when reset); a byte other than
    // 0 or 1 leaves that input as it was.
    void setFxInsertPoints(const char* values, bool reset);
    // One input's insert point (0 before, 1 after the channel's processing); others ignored.
    void setFxInsertPoint(int channel, int value);
    int fxInsertPoint(int channel) const;
    // Index 0: no amp (kind 0, amp type 0); 1 to 4: the amp (kind 1), amp type index - 1.
    void setChannelFxType(int channel, int index);
    // The four inputs' effect codes from a scene record (all 0 when reset); a code past the
    // amps the device has leaves that input as it was.
    void setChannelFxTypes(const char* codes, bool reset);
    QByteArray fxInsertPointBytes() const;
    QByteArray channelFxTypeBytes() const;
    void appendFxInsertPoints(QByteArray& out) const { out += fxInsertPointBytes(); }
    void appendChannelFxTypes(QByteArray& out) const { out += channelFxTypeBytes(); }
    static int effectChannelCount() { return 4; }
    int guitarFxType(int channel) const;
    int channelFxKind(int channel) const;

    virtual QString channelName(int index, bool linked) const;
    static QString shortChannelName(int index);
    static int digitalLayout() { return 0; }
    static void setDigitalLayout(int, bool) {}
    static int deviceChannel(int index);
    // The input a strip index shows: 0 to 3 as they are, -1 for every other strip.
    static int inputIndex(int index) { return index >= 0 && index <= 3 ? index : -1; }
    static bool hasInputSection(int index) { return index <= 3; }
    static bool hasHpfButton(int index) { return index <= 1; }
    static int stripKind(int index);
    static bool phantomPowerChannel(int index, int* channel);

    // Sample rate in Hz to its index; -1 for a rate outside the table.
    static int samplingFrequencyIndex(uint32_t hz);

public slots:
    void slotChGtrFxTypeChanged(uint32_t val);

signals:
    void viewTypeChanged(int);
    void samplingFrequencyChanged(int);
    void outputChannelChanged(int);
    void knobMouseControlChanged(int);
    void sliderMouseControlChanged(int);
    void blindEnabled(bool);
    void fxInsPointChanged(int, int);
    void chFxTypeChanged(int, int);
    void dispSizeChanged(int);
    void digitalLayoutChanged();
    void assignPrmCh();

private:
    void init(client::IXHQuorvel* memory);
    int32_t read(uint16_t element, uint16_t channel) const;

    int knobMouseControl_ = 0;
    int sliderMouseControl_ = 0;
    int samplingFrequency_ = 0;
    int viewType_ = 0;
    int outputChannel_ = 0;
    int mode_ = 0;
    client::IXHQuorvel* memoryApi_ = nullptr;
    client::IModelService* modelService_ = nullptr;
    SceneMemory* sceneMemory_ = nullptr;
    EffectManager* effectManager_ = nullptr;
    MasterEffectManager* masterEffectManager_ = nullptr;
    MuteSolo* muteSolo_ = nullptr;
    std::unique_ptr<MuteMemory> muteMemory_;  // the scene memory's view of muteSolo_
    QVector<int> fxInsertPoint_;
    QVector<int> chFxKind_;
    QVector<int> gtrFxType_;
    bool blind_ = false;
    bool deviceInUse_ = false;
};

}  // namespace xh::mixer
