// The reverb modules' editors: the reverb editor of the twin plug-in for one reverb type, on
// the device's reverb elements 51..61. No meters; the bypass has no element, so switching it
// changes the framework effect only.
#pragma once

#include <cstdint>

#include "sreverb_storage.h"
#include "xhmodules/dgmblockeditor.h"

namespace Kestrafin::Module {

// The reverb's module storage: the device-bound base with the reverb's product state (the
// editor keeps its zoom, auto-zoom and parameter box there).
class DgmReverbStorage : public ZFervParameterStorage, public sreverb::ReverbLogicHolder {
public:
    explicit DgmReverbStorage(int16_t type) : mLogic(type) {}
    sreverb::ReverbStorageLogic& Logic() override { return mLogic; }

private:
    sreverb::ReverbStorageLogic mLogic;
};

// The module's text table: each bitmap name the reverb editor draws to its Qt resource path.
const TextTableEntry* reverbBitmapTable();
// The module's address map: Reverb Time 51 .. Low Freq 61, ended by index -2.
const AddressTableEntry* reverbAddressMap();

class DgmReverbEditor : public DgmBlockEditor {
    Q_OBJECT
public:
    static constexpr int kWidth = 530;
    static constexpr int kHeight = 450;
    // type: Hall 0, Room 1, Plate 2.
    DgmReverbEditor(QWidget* parent, int16_t type);
    int16_t reverbType() const { return mType; }

private:
    int16_t mType;
};

class DgmReverbHallEditor : public DgmReverbEditor {
    Q_OBJECT
public:
    explicit DgmReverbHallEditor(QWidget* parent) : DgmReverbEditor(parent, 0) {}
};

class DgmReverbRoomEditor : public DgmReverbEditor {
    Q_OBJECT
public:
    explicit DgmReverbRoomEditor(QWidget* parent) : DgmReverbEditor(parent, 1) {}
};

class DgmReverbPlateEditor : public DgmReverbEditor {
    Q_OBJECT
public:
    explicit DgmReverbPlateEditor(QWidget* parent) : DgmReverbEditor(parent, 2) {}
};

}  // namespace Kestrafin::Module
