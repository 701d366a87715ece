// The reverb's parameter storage. Its product logic (the display value of the reverb time
// and the editor state kept with the plug-in) lives apart from the framework base, so the
// mixer's module and the linked builds can put it on their own storage bases.
#pragma once

#include <cstdint>

#include "old/zparameterstoragebase.h"

namespace sreverb {

class ReverbStorageLogic {
public:
    explicit ReverbStorageLogic(int16_t type) : type_(type) {}

    // The value whose text is shown: Reverb Time (index 0) becomes seconds for the current
    // Room Size; other indices stay.
    float DisplayValue(int32_t index, float plain, float roomSizePlain) const;

    int16_t GetType() const { return type_; }
    void SetSavedZoom(int32_t zoom) { zoom_ = zoom; }
    int32_t GetSavedZoom() const { return zoom_; }
    void SetSavedAutoZoom(bool on) { autoZoom_ = on; }
    bool GetSavedAutoZoom() const { return autoZoom_; }
    void SetSavedParameterBoxOpen(bool open) { parameterBox_ = open; }
    bool GetSavedParameterBoxOpen() const { return parameterBox_; }
    // The three editor-state values of another storage.
    void TakeEditorState(const ReverbStorageLogic& other) {
        zoom_ = other.zoom_;
        autoZoom_ = other.autoZoom_;
        parameterBox_ = other.parameterBox_;
    }

private:
    int16_t type_;
    int32_t zoom_ = 4;
    bool autoZoom_ = false;
    bool parameterBox_ = true;
};

// A storage that keeps the reverb's product logic, whatever its framework base: the plug-in's
// storage, the mixer module's and the interface-model builds' all offer it, so the editor finds
// its saved state on each of them.
class ReverbLogicHolder {
public:
    virtual ReverbStorageLogic& Logic() = 0;

protected:
    ~ReverbLogicHolder() = default;
};

// The reverb logic of a storage; null when the storage keeps none.
ReverbStorageLogic* ReverbLogicOf(ZParameterStorageBase* storage);

class ZSReverbStorage : public ZParameterStorageBase, public ReverbLogicHolder {
public:
    explicit ZSReverbStorage(int16_t type) : logic_(type) {}

    void GetValueText(int32_t index, float plain, char* buffer, int32_t len) override;
    // The editor state survives a new bus layout.
    void TakeProductState(ZParameterStorageBase& previous) override;
    // Program i's definition and value lists; null for a bad index.
    const ZBankDefine* GetProgramRecord(int32_t program);
    const std::vector<float>* GetProgramValues(int32_t program);
    const std::vector<float>* GetProgramDefaultValues(int32_t program);

    ReverbStorageLogic& Logic() override { return logic_; }
    void SetSavedZoom(int32_t zoom) { logic_.SetSavedZoom(zoom); }
    int32_t GetSavedZoom() const { return logic_.GetSavedZoom(); }
    void SetSavedAutoZoom(bool on) { logic_.SetSavedAutoZoom(on); }
    bool GetSavedAutoZoom() const { return logic_.GetSavedAutoZoom(); }
    void SetSavedParameterBoxOpen(bool open) { logic_.SetSavedParameterBoxOpen(open); }
    bool GetSavedParameterBoxOpen() const { return logic_.GetSavedParameterBoxOpen(); }

private:
    ReverbStorageLogic logic_;
};

}  // namespace sreverb
