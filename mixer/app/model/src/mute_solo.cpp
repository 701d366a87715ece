/*
 * Turns mute and solo clicks into writes of the on and solo elements in the device memory. The
 * first solo in a mix copies the on states into that mix's row of remembered_ before other columns
 * go off; when the last solo ends, the row is written back and emptied. The button writes its own
 * element after the call, so mute(), unmute(), solo() and unsolo() write the clicked element only
 * for a mix that isn't selected, and their counts still see the state before the click.
 */
#include "mute_solo.h"

#include "buttons.h"
#include "mixer_util.h"
#include "scene_recall.h"
#include "setup_data.h"
#include "xhclient/elements.h"

namespace xh::mixer {

namespace {

constexpr int kForgotten = -1;
constexpr int kAlt = Qt::AltModifier;
constexpr int kShiftControl = int(Qt::ShiftModifier | Qt::ControlModifier);
constexpr int kControlAlt = int(Qt::ControlModifier | Qt::AltModifier);
constexpr char kForgottenByte = char(255);

}  // namespace

// A given `memory` wins over the one from `setupData`; with neither, memory_ stays null and clicks
// and recalls do nothing. The destructor gives back the reference taken here.
MuteSolo::MuteSolo(SetupData* setupData, client::IXHQuorvel* memory)
    : setupData_(setupData), remembered_(kMixes) {
    memory_ = memory ? memory : setupData ? setupData->memoryApi() : nullptr;
    if (memory_) memory_->AddRef();
    // Nothing is remembered at first, so a restore before any capture or load writes nothing.
    for (auto& r : remembered_) r.fill(kForgotten);
}

MuteSolo::~MuteSolo() {
    if (memory_) memory_->Release();
}

uint16_t MuteSolo::soloElement(int column, int mix) {
    return uint16_t((isInput(column) ? client::ChSendMixBus1SoloOnf : client::DawSendMixBus1SoloOnf) + mix);
}

uint16_t MuteSolo::onElement(int column, int mix) {
    return uint16_t((isInput(column) ? client::ChSendMixBus1Onf : client::DawSendMixBus1Onf) + mix);
}

int MuteSolo::read(uint16_t element, uint16_t channel) const {
    int32_t value = 0;
    if (memory_) memory_->GetValue(element, channel, &value, 0);
    return value;
}

void MuteSolo::write(uint16_t element, uint16_t channel, int value) {
    if (memory_) memory_->SetValue(element, channel, value, 0, 0, true);
}

int MuteSolo::selectedMix() const {
    return setupData_ && setupData_->outputChannel() == 1 ? 1 : 0;
}

std::array<int, MuteSolo::kColumns>* MuteSolo::row(int mix) {
    return mix >= 0 && mix < int(remembered_.size()) ? &remembered_[size_t(mix)] : nullptr;
}

const std::array<int, MuteSolo::kColumns>* MuteSolo::row(int mix) const {
    return mix >= 0 && mix < int(remembered_.size()) ? &remembered_[size_t(mix)] : nullptr;
}

int MuteSolo::remembered(int column, int mix) const {
    const auto* r = row(mix);
    return r && column >= 0 && column < kColumns ? (*r)[size_t(column)] : kForgotten;
}

void MuteSolo::forget(int column, int mix) {
    if (auto* r = row(mix); r && column >= 0 && column < kColumns) (*r)[size_t(column)] = kForgotten;
}

bool MuteSolo::isLinked(int column) const {
    if (!isInput(column)) return true;
    return read(client::ChPairOnf, deviceChannel(column)) != 0;
}

// Pairs start at even columns, so 0 gives 1, 3 gives 2 and 5 gives 4.
int MuteSolo::partner(int column) const {
    if (!memory_ || !isLinked(column)) return -1;
    return column % 2 == 0 ? column + 1 : column - 1;
}

// Counts columns, not elements: a soloed workstation return is read for columns 4 and 5 and counts
// 2, which equals unitSize(4). mute() and unsolo() rely on that match to recognise the last solo.
int MuteSolo::soloCount(int mix) const {
    int count = 0;
    for (int c = 0; c < kColumns; ++c) count += read(soloElement(c, mix), deviceChannel(c)) != 0;
    return count;
}

// Unless forced, an unchanged value isn't written. This also makes one write of columns 4 and 5,
// since the second finds the shared element already set.
void MuteSolo::setOn(int column, int value, int mix, bool force) {
    if (!memory_) return;
    const uint16_t e = onElement(column, mix);
    if (force || read(e, deviceChannel(column)) != value) write(e, deviceChannel(column), value);
}

void MuteSolo::setSolo(int column, int value, int mix) {
    if (!memory_) return;
    const uint16_t e = soloElement(column, mix);
    if (read(e, deviceChannel(column)) != value) write(e, deviceChannel(column), value);
}

void MuteSolo::capture(int mix) {
    auto* r = row(mix);
    if (!memory_ || !r) return;
    for (int c = 0; c < kColumns; ++c)
        (*r)[size_t(c)] = read(onElement(c, mix), deviceChannel(c));
}

void MuteSolo::restoreColumn(int column, int mix) {
    const int value = remembered(column, mix);
    if (!memory_ || value == kForgotten) return;
    setOn(column, value, mix, false);
    forget(column, mix);
}

// Columns 4 and 5 share one element, so going down from 5 leaves column 4's remembered value as
// the final one.
void MuteSolo::restoreAll(int mix) {
    for (int c = kColumns - 1; c >= 0; --c) restoreColumn(c, mix);
}

void MuteSolo::muteClicked(int column, bool on) {
    if (!memory_ || column < 0 || column >= kColumns) return;
    const int mods = keyboardModifiers();
    // The modifiers are compared as a whole: Alt together with Shift is no Alt click and ends in
    // the plain case below.
    if (mods == kAlt) {
        const int current = read(onElement(column, 0), deviceChannel(column));
        if (!on && current == 1) mute(column, 0);
        else if (on && current == 0) unmute(column, 0);
        return;
    }
    if (mods == kShiftControl) {
        applyToAll(false, on, selectedMix());
        return;
    }
    if (on) unmute(column, selectedMix());
    else mute(column, selectedMix());
}

void MuteSolo::mute(int column, int mix) {
    if (!memory_) return;
    const int count = soloCount(mix);
    // Outside a solo, what is remembered for this column and its partner is dropped, so that a
    // later restoreAll() can't undo the mute.
    if (count == 0) {
        forget(column, mix);
        if (const int p = partner(column); p >= 0) forget(p, mix);
    } else if (count == unitSize(column)) {
        // Muting the only soloed channel or pair ends the solo.
        for (int i = 0; i < kColumns; ++i) {
            if (i == column) setSolo(i, 0, mix);
            else restoreColumn(i, mix);
        }
    } else {
        // Others stay soloed, so the row is kept for the end of the solo. With unlinked columns 0
        // and 3 soloed, muting 3 compares count 2 with unit size 1 and comes here.
        setSolo(column, 0, mix);
    }
    if (mix != selectedMix()) write(onElement(column, mix), deviceChannel(column), 0);
}

void MuteSolo::unmute(int column, int mix) {
    if (!memory_) return;
    // Unmuting a channel during a solo adds it to the soloed group.
    if (soloCount(mix) > 0) setSolo(column, 1, mix);
    if (mix != selectedMix()) write(onElement(column, mix), deviceChannel(column), 1);
}

void MuteSolo::soloClicked(int column, bool solo, ToggleButtonController* button) {
    if (!memory_ || column < 0 || column >= kColumns) return;
    const int mods = keyboardModifiers();
    if (mods == kAlt) {
        if (solo) this->solo(column, 0);
        else unsolo(column, 0);
        return;
    }
    if (mods == kControlAlt) {
        clearAllSolo(button);
        return;
    }
    if (mods == kShiftControl) {
        applyToAll(true, solo, selectedMix());
        return;
    }
    if (solo) this->solo(column, selectedMix());
    else unsolo(column, selectedMix());
}

void MuteSolo::solo(int column, int mix) {
    if (!memory_) return;
    // Only the first solo captures; a second would remember columns the first one had switched
    // off. With column 1 off, soloing column 0 remembers 1, 0, 1, 1, 1, 1.
    if (soloCount(mix) == 0) capture(mix);
    const int p = partner(column);
    for (int i = 0; i < kColumns; ++i) {
        if (i == column) setOn(i, 1, mix, false);
        else if (i == p) continue;
        else if (read(soloElement(i, mix), deviceChannel(i)) == 0) setOn(i, 0, mix, false);
    }
    if (mix != selectedMix()) setSolo(column, 1, mix);
}

void MuteSolo::unsolo(int column, int mix) {
    if (!memory_) return;
    // The count still includes this column, so a single unlinked solo gives 1 and restores.
    // Without wasSoloed, un-soloing a column outside the group could end another column's solo.
    const bool wasSoloed = read(soloElement(column, mix), deviceChannel(column)) != 0;
    const int count = soloCount(mix);
    if (count > 0) {
        // The last soloed channel or pair ends the solo; otherwise it leaves the group muted.
        if (count == unitSize(column) && wasSoloed) restoreAll(mix);
        else setOn(column, 0, mix, false);
    }
    if (mix != selectedMix()) setSolo(column, 0, mix);
}

void MuteSolo::writeAll(uint16_t inputElement, uint16_t dawElement, int value) {
    memory_->WriteValueAllChannels(inputElement, value, true);
    memory_->SetValue(dawElement, 0, value, 0, 0, true);
}

bool MuteSolo::applyToAll(bool soloKind, bool state, int mix) {
    if (!memory_) return true;
    const auto solos = [&](int v) { writeAll(uint16_t(client::ChSendMixBus1SoloOnf + mix), uint16_t(client::DawSendMixBus1SoloOnf + mix), v); };
    const auto ons = [&](int v) { writeAll(uint16_t(client::ChSendMixBus1Onf + mix), uint16_t(client::DawSendMixBus1Onf + mix), v); };
    if (!soloKind) {
        if (state) {
            if (soloCount(mix) > 0) solos(1);
            ons(1);
        } else {
            solos(0);
            // Remembered states must go too, or a later restoreAll() would switch columns back on.
            for (int c = 0; c < kColumns; ++c) forget(c, mix);
            ons(0);
        }
    } else if (!state) {
        restoreAll(mix);
        solos(0);
    } else {
        // Has to come before ons(1), which overwrites the states to remember.
        if (soloCount(mix) == 0) capture(mix);
        ons(1);
        solos(1);
    }
    return true;
}

void MuteSolo::clearAllSolo(ToggleButtonController* button) {
    if (!memory_) return;
    if (button) {
        // Off with its signals blocked, so that the button's own write that follows sends 0.
        const bool was = button->blockSignals(true);
        // With signals on, this could emit toggled and enter soloClicked() again.
        button->setChecked(false);
        button->blockSignals(was);
    }
    for (int c = 0; c < kColumns; ++c)
        if (read(soloElement(c, 0), deviceChannel(c)) != 0) setSolo(c, 0, 0);
    restoreAll(0);
}

void MuteSolo::slotSceneRecall() {
    if (!memory_) return;
    // The scene brought no remembered states, so the current on switches take their place. If
    // nothing is soloed, restoreAll() then finds them unchanged, writes nothing and empties the
    // row.
    if (!memoryLoaded_) capture(0);
    if (soloCount(0) > 0) {
        for (int c = 0; c < kColumns; ++c)
            setOn(c, read(soloElement(c, 0), deviceChannel(c)) == 1 ? 1 : 0, 0, false);
    } else {
        restoreAll(0);
    }
    memoryLoaded_ = false;
}

char* MuteSolo::memoryBytes() const {
    char* bytes = new char[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        const int v = remembered(c, 0);
        bytes[c] = v == kForgotten ? kForgottenByte : char(v);
    }
    return bytes;
}

// The length is passed along because a remembered 0 is a zero byte, which would end a plain C
// string.
void MuteSolo::appendMemory(QByteArray& out) const {
    char* bytes = memoryBytes();
    out.append(bytes, kColumns);
    delete[] bytes;
}

bool MuteSolo::loadMemory(const char* bytes, int size) {
    if (!bytes || size < kColumns) return false;
    auto& r = remembered_[0];
    for (int c = 0; c < kColumns; ++c) {
        // The cast keeps byte 255 from turning negative where char is signed. Bytes other than 0
        // and 1 count as nothing remembered: 02 00 80 01 FE 07 loads as -1, 0, -1, 1, -1, -1.
        const int state = recall::rememberedState(uint8_t(bytes[c]));
        r[size_t(c)] = state == recall::kKeep ? kForgotten : state;
    }
    return true;
}

void MuteSolo::copyMix(int from, int to) {
    const auto* source = row(from);
    auto* target = row(to);
    if (source && target && source != target) *target = *source;
}

}  // namespace xh::mixer
