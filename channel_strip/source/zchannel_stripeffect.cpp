/*
 * Routes parameter changes, morphing and saved states through one effect. A new Morph value
 * becomes a plain position, a row is computed from the morph table for it, and each entry is
 * applied to the parameter of its column. Loading a state replays the stored values through the
 * same handler that serves ordinary changes, after the loaded table is in place. The block entry
 * points record the calling thread, and the morph uses that to decide whether it also calls
 * UpdateParameter.
 */
#include "zchannel_stripeffect.h"

#include <cstring>

#include "channel_strip.h"
#include "klmd_data.h"
#include "misc/zstream.h"
#include "old/zparameterstoragebase.h"
#include "teskar/chstrip_state.h"
#include "zchannel_stripstorage.h"

using namespace chstrip;

namespace {

// The state chunk declares its own dimensions, and the copy loops below index both tables with one
// set of bounds. A mismatch has to stop the build.
static_assert(kMorphRows == teskar::kStateRows && kMorphColumns == teskar::kStateColumns);
static_assert(kParameterCount == teskar::kStateValueCount);

// Marks the audio thread for the length of one block.
class AudioThreadScope {
public:
    explicit AudioThreadScope(std::atomic<std::thread::id>& slot) : mSlot(slot) {
        mSlot.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~AudioThreadScope() { mSlot.store(std::thread::id(), std::memory_order_relaxed); }

private:
    std::atomic<std::thread::id>& mSlot;
};

// A stored value that is no normalised number is taken as its nearest one.
float Normalised(float value) {
    // Written as a negated comparison so that a NaN, which fails every ordering test, also gives
    // 0.
    if (!(value >= 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

}  // namespace

ZChannel_StripEffect::ZChannel_StripEffect(ZEffectWrapper* inEffectWrapper) : ZOldEffect(inEffectWrapper) {
    KLMD_CopyName(mMorphDataName, kBasicMorphName);
}

ZChannel_StripEffect::~ZChannel_StripEffect() = default;

// The holder is a separate base of the storage, so it is reached by a cross-cast. No storage, or
// one without the holder, gives null.
KLMD_Manager* ZChannel_StripEffect::GetMorphDataManager() {
    auto* holder = dynamic_cast<ChStripLibraryHolder*>(mParameterStorage);
    return holder ? holder->GetMorphDataManager() : nullptr;
}

bool ZChannel_StripEffect::QueryObject(int32_t code, void* out) {
    if (code == kChStripQueryLibrary && out) {
        if (KLMD_Manager* manager = GetMorphDataManager()) {
            *static_cast<KLMD_Manager**>(out) = manager;
            return true;
        }
    }
    return ZOldEffect::QueryObject(code, out);
}

// Relaxed order is enough because a thread compares the slot only with its own id: it always sees
// its own earlier store, and another thread's id or the empty id never matches.
bool ZChannel_StripEffect::OnAudioThread() const {
    return mAudioThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

int32_t ZChannel_StripEffect::Process(WMQ_ProcessData& data) {
    AudioThreadScope scope(mAudioThread);
    return ZOldEffect::Process(data);
}

void ZChannel_StripEffect::ProcessBuffers(float** inputs, float** outputs, int32_t frames) {
    AudioThreadScope scope(mAudioThread);
    ZOldEffect::ProcessBuffers(inputs, outputs, frames);
}

// Runs a real save into a null stream, so the size follows whatever SaveState writes. The wrapper
// therefore gets the before-save and after-save messages for a size query too.
int32_t ZChannel_StripEffect::GetStateSize() {
    ZNullStream counter;
    SaveState(&counter);
    return counter.GetSize();
}

void ZChannel_StripEffect::SaveState(ZStream* stream) {
    SendToWrapper(kChStripBeforeSave, nullptr);
    float values[teskar::kStateValueCount] = {};
    // Without a storage, or with one that has fewer parameters, the missing values are written as
    // 0, so all 22 slots are filled.
    for (int32_t i = 0; i < teskar::kStateValueCount; ++i)
        values[i] = mParameterStorage && i < mParameterStorage->GetNumParameters()
                        ? mParameterStorage->GetNormalizedValue(i)
                        : 0.0f;
    const MorphRows rows = mMorphTable.Load();
    teskar::StateTable table;
    for (int32_t r = 0; r < kMorphRows; ++r)
        for (int32_t c = 0; c < kMorphColumns; ++c) table[r][c] = rows[size_t(r)][size_t(c)];
    const teskar::EndianProbe probe;
    teskar::WriteKaleoFxState(probe.Kind(), stream, values, mMorphDataName, table);
    SendToWrapper(kChStripAfterSave, nullptr);
}

void ZChannel_StripEffect::LoadState(ZStream* stream) {
    SendToWrapper(kChStripBeforeLoad, nullptr);
    float values[teskar::kStateValueCount] = {};
    char name[kNameSize];
    // The scratch name and table start as copies of the current ones, so what the reader does not
    // fill stays as it is. Values start at 0 instead, and any left unfilled are applied as 0.
    std::memcpy(name, mMorphDataName, kNameSize);
    const MorphRows current = mMorphTable.Load();
    teskar::StateTable table;
    for (int32_t r = 0; r < kMorphRows; ++r)
        for (int32_t c = 0; c < kMorphColumns; ++c) table[r][c] = current[size_t(r)][size_t(c)];
    char error[teskar::kStateErrorSize] = {};
    mLoadError.clear();
    const teskar::EndianProbe probe;
    teskar::ReadKaleoFxState(probe.Kind(), stream, error, values, name, table);
    // A failed load leaves before anything is stored and sends no after-load message. The text
    // starts after the flag byte.
    if (error[0] != 0) {
        mLoadError = error + 1;
        return;
    }
    MorphRows loaded;
    for (int32_t r = 0; r < kMorphRows; ++r)
        for (int32_t c = 0; c < kMorphColumns; ++c) loaded[size_t(r)][size_t(c)] = table[r][c];
    // Must precede the replay, because setting Morph reads this table.
    mMorphTable.Store(loaded);
    // The morph first, so the stored values of the morphed parameters win.
    OnSetParameter(kMorph, Normalised(values[kMorph]));
    // The last pass, for kCompressorBypass, derives Bypass again from the two section switches, so
    // a stored Bypass that disagrees with them does not prevail.
    for (int32_t i = 0; i <= kCompressorBypass; ++i) OnSetParameter(i, Normalised(values[i]));
    name[kNameSize - 1] = '\0';
    SetMorphDataName(name);
    // Searches by the name as kept, which the copy may have shortened. Without a match the
    // library's current entry is not changed.
    if (KLMD_Manager* manager = GetMorphDataManager())
        if (KLMD_Data* found = manager->FindByName(mMorphDataName)) manager->SetCurrent(found);
    SendToWrapper(kChStripAfterLoad, nullptr);
}

// The base call comes first because the section case reads both switches back from the storage.
// Bypass is on only while both sections are bypassed: equalizer on and compressor off gives off.
// In the other direction, a Bypass value of 0.5 or more switches both sections on, and a lower one
// switches both off.
void ZChannel_StripEffect::OnSetParameter(int32_t id, float value) {
    ZOldEffect::OnSetParameter(id, value);
    ZParameterStorageBase* storage = mParameterStorage;
    switch (id) {
        case kEqualizerBypass:
        case kCompressorBypass:
            if (storage)
                ApplySwitchValue(kBypass, storage->GetSwitchValue(kEqualizerBypass) &&
                                              storage->GetSwitchValue(kCompressorBypass));
            break;
        case kMorph:
            ApplyMorph(kMorph, value);
            break;
        case kBypass: {
            const bool on = value >= 0.5f;
            ApplySwitchValue(kEqualizerBypass, on);
            ApplySwitchValue(kCompressorBypass, on);
            break;
        }
        default:
            break;
    }
}

// A single load supplies the whole calculation, so a table stored meanwhile by another thread
// cannot mix into the row. When ComputeMorph returns false, no parameter is touched.
void ZChannel_StripEffect::ApplyMorph(int32_t id, float value) {
    if (!mParameterStorage) return;
    const float m = mParameterStorage->NormalizedToPlain(id, value);
    MorphRow row;
    if (ComputeMorph(mMorphTable.Load(), m, row)) ApplyMorphRow(row);
}

// Expects a storage, which ApplyMorph has checked. The row holds plain values, so each is
// converted through its own parameter's range.
void ZChannel_StripEffect::ApplyMorphRow(const MorphRow& row) {
    const bool audio = OnAudioThread();
    for (int32_t c = 0; c < kMorphColumns; ++c) {
        const int32_t id = MorphColumnParameter(c);
        // Entries from a block may lie outside the parameter's range; the host only takes
        // values from 0 to 1.
        const float n = Normalised(mParameterStorage->PlainToNormalized(id, float(row[size_t(c)])));
        // Raised again for each column, since the editor clears the flag when it reads it and may
        // do so halfway through the row.
        SetMorphFlag(1);
        ApplyNormalizedValue(id, n);
        // The stored default moves with the value, so it is the one the latest morph produced.
        mParameterStorage->SetDefaultNormalizedValue(id, n);
        if (!audio) UpdateParameter(id);
    }
}

// A block fills nine of the ten rows, hence StorePositions and not Store, which takes a whole
// table. Morph has to be set again before the new rows reach the parameters.
void ZChannel_StripEffect::LoadMorphData(const void* data, int32_t size) {
    std::array<MorphRow, kMorphPositions> rows;
    if (ReadMorphBlock(data, size, rows)) mMorphTable.StorePositions(rows);
}

const char* ZChannel_StripEffect::GetMorphDataName() {
    return mMorphDataName;
}

void ZChannel_StripEffect::SetMorphDataName(const char* text) {
    KLMD_CopyName(mMorphDataName, text);
}

// Loads the table on each call, so two calls can see different tables if one is stored between
// them.
int32_t GetMorphValue(ZChannel_StripEffect* effect, int32_t row, int32_t column) {
    if (!effect || row < 0 || row >= kMorphRows || column < 0 || column >= kMorphColumns) return -1;
    return effect->GetMorphTable()[size_t(row)][size_t(column)];
}

// The id depends on the column alone; effect and row are checked so that the same cells are
// refused as in GetMorphValue, here with -2.
int32_t GetMorphParameterId(ZChannel_StripEffect* effect, int32_t row, int32_t column) {
    if (!effect || row < 0 || row >= kMorphRows || column < 0 || column >= kMorphColumns) return -2;
    return MorphColumnParameter(column);
}

// A null effect counts as incomplete. The row is passed on without a range check here.
bool IsMorphRowComplete(ZChannel_StripEffect* effect, int32_t row) {
    return effect && chstrip::IsMorphRowComplete(effect->GetMorphTable(), row);
}
