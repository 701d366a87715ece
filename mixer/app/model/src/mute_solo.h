// The mixer's mute and solo rules: solo switches the other channels off and remembers which
// were on, ending it brings them back; modifier clicks act on all channels. The strips' mute
// and solo buttons call it from their toggled signal, before their own write; the scene
// memory calls it after a recall and keeps its remembered states in scene files.
//
// Columns 0 to 3 are the analog inputs on device channels 0 to 3; 4 and 5 are the workstation
// return, left and right, which share the workstation elements on channel 0. GUI thread only.
#pragma once

#include <QByteArray>
#include <QObject>

#include <array>
#include <vector>

#include "quorvel/client.h"

namespace xh::mixer {

class SetupData;
class ToggleButtonController;

class MuteSolo : public QObject {
    Q_OBJECT
public:
    // The device memory comes from `setupData` unless one is given.
    explicit MuteSolo(SetupData* setupData, client::IXHQuorvel* memory = nullptr);
    ~MuteSolo() override;

    // A mute button changed; `on` is the new on state (the button unchecked).
    void muteClicked(int column, bool on);
    void soloClicked(int column, bool solo, ToggleButtonController* button);

    void mute(int column, int mix);
    void unmute(int column, int mix);
    void solo(int column, int mix);
    void unsolo(int column, int mix);
    // Shift+Control: a mute (soloKind false) or solo state for every column.
    bool applyToAll(bool soloKind, bool state, int mix);
    void clearAllSolo(ToggleButtonController* button);

    void setOn(int column, int value, int mix, bool force);
    void setSolo(int column, int value, int mix);
    void capture(int mix);
    void restoreColumn(int column, int mix);
    void restoreAll(int mix);

    // Scene files: six bytes of remembered states per mix, 255 for nothing remembered.
    static int columnCount() { return kColumns; }
    static int mixCount() { return kMixes; }
    // A new array of six bytes that the caller frees with delete[].
    char* memoryBytes() const;
    void appendMemory(QByteArray& out) const;
    // False, changing nothing, for fewer than six bytes.
    bool loadMemory(const char* bytes, int size);
    void copyMix(int from, int to);
    void setMemoryLoaded(bool loaded) { memoryLoaded_ = loaded; }
    bool memoryLoaded() const { return memoryLoaded_; }

    // The on value remembered for a column, -1 for none (also for mixes without a row).
    int remembered(int column, int mix = 0) const;
    int selectedMix() const;
    int soloCount(int mix) const;
    bool isLinked(int column) const;
    int partner(int column) const;

public slots:
    void slotSceneRecall();

private:
    static constexpr int kColumns = 6;
    static constexpr int kMixes = 1;

    static bool isInput(int column) { return column < 4; }
    static uint16_t deviceChannel(int column) { return isInput(column) ? uint16_t(column) : 0; }
    static uint16_t soloElement(int column, int mix);
    static uint16_t onElement(int column, int mix);
    int read(uint16_t element, uint16_t channel) const;
    void write(uint16_t element, uint16_t channel, int value);
    int unitSize(int column) const { return isLinked(column) ? 2 : 1; }
    // The remembered-state row of a mix, null for a mix the table has no row for.
    std::array<int, kColumns>* row(int mix);
    const std::array<int, kColumns>* row(int mix) const;
    void forget(int column, int mix);
    // Every input with one write for all channels, then the workstation's element.
    void writeAll(uint16_t inputElement, uint16_t dawElement, int value);

    SetupData* setupData_;
    client::IXHQuorvel* memory_ = nullptr;
    std::vector<std::array<int, kColumns>> remembered_;
    bool memoryLoaded_ = false;
};

}  // namespace xh::mixer
