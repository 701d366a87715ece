/*
 * Converts the reverb time to seconds before the base formats it, carries editor state over from a
 * replaced storage, and gives bounds-checked access to the program list.
 */
#include "sreverb_storage.h"

#include <cstddef>

#include "xhreverb/reverb_texts.h"

namespace sreverb {

namespace {

int16_t Whole16(float v) {
    // Written as a negation so that NaN, which fails both comparisons, also gives 0; converting it
    // or 40000 to int16_t would be undefined.
    if (!(v > -32768.0f && v < 32768.0f)) return 0;
    return static_cast<int16_t>(v);
}

}  // namespace

float ReverbStorageLogic::DisplayValue(int32_t index, float plain, float roomSizePlain) const {
    if (index != 0) return plain;
    return xhreverb::CalcReverbTime(type_, Whole16(roomSizePlain), Whole16(plain));
}

void ZSReverbStorage::GetValueText(int32_t index, float plain, char* buffer, int32_t len) {
    // Index 3 is Room Size, read afresh on each call because the seconds depend on it.
    ZParameterStorageBase::GetValueText(index, logic_.DisplayValue(index, plain, GetPlainValue(3)), buffer, len);
}

ReverbStorageLogic* ReverbLogicOf(ZParameterStorageBase* storage) {
    // A cast across to an unrelated base needs the run-time type; a null storage gives null too.
    auto* holder = dynamic_cast<ReverbLogicHolder*>(storage);
    return holder ? &holder->Logic() : nullptr;
}

void ZSReverbStorage::TakeProductState(ZParameterStorageBase& previous) {
    if (ReverbStorageLogic* reverb = ReverbLogicOf(&previous)) logic_.TakeEditorState(*reverb);
}

const ZBankDefine* ZSReverbStorage::GetProgramRecord(int32_t program) {
    if (program < 0 || program >= int32_t(mBankList.size())) return nullptr;
    // Points at the list's own entry, not a copy.
    return &mBankList[std::size_t(program)];
}

const std::vector<float>* ZSReverbStorage::GetProgramValues(int32_t program) {
    const ZBankDefine* p = GetProgramRecord(program);
    return p ? &p->values : nullptr;
}

const std::vector<float>* ZSReverbStorage::GetProgramDefaultValues(int32_t program) {
    const ZBankDefine* p = GetProgramRecord(program);
    return p ? &p->defaultValues : nullptr;
}

}  // namespace sreverb
