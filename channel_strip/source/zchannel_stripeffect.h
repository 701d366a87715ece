// The channel strip's effect: links the section bypasses with the overall Bypass, moves 17
// parameters along the morph table when Morph changes, saves and loads the "CHST" state and
// hands out the storage's morph-data library (query 10000). It sends 10001 and 10002 around
// a save and 10003 and 10004 around a successful load.
//
// Threads: OnSetParameter and ApplyMorph run on the audio thread (a block's changes) and on
// the UI thread (controller, editor). On the audio thread a morph only sets values; the
// controller and editor pick them up on their own timers, so nothing there calls either of
// them. SaveState and LoadState run on the thread of the host's state call. The morph table
// is replaced whole (see MorphTable); the morph flag is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "chstrip_morph.h"
#include "old/zoldeffect.h"

class KLMD_Manager;

enum ChStripProductCode : int32_t {
    kChStripQueryLibrary = 10000,
    kChStripBeforeSave = 10001,
    kChStripAfterSave = 10002,
    kChStripBeforeLoad = 10003,
    kChStripAfterLoad = 10004
};

class ZChannel_StripEffect : public ZOldEffect {
public:
    static constexpr int32_t kNameSize = 256;

    explicit ZChannel_StripEffect(ZEffectWrapper* inEffectWrapper);
    ~ZChannel_StripEffect() override;

    // Code 10000 with a storage that carries the library (ChStripLibraryHolder): its
    // KLMD_Manager*; otherwise as the base.
    bool QueryObject(int32_t code, void* out) override;
    // Marks the calling thread as the audio thread for the block.
    int32_t Process(WMQ_ProcessData& data) override;
    void ProcessBuffers(float** inputs, float** outputs, int32_t frames) override;
    int32_t GetStateSize() override;
    void SaveState(ZStream* stream) override;
    // A state that cannot be read changes nothing: values, name and table are read into
    // scratch copies and applied only on success.
    void LoadState(ZStream* stream) override;
    void OnSetParameter(int32_t id, float value) override;

    // id is always 20; value is the normalised Morph value.
    virtual void ApplyMorph(int32_t id, float value);
    // Rows 0 to 8 from a 512-byte "KLMD" block; anything else is ignored. Neither applies the
    // morph nor changes the name.
    virtual void LoadMorphData(const void* data, int32_t size);
    // Valid until the next SetMorphDataName or state load on the same thread.
    virtual const char* GetMorphDataName();
    // At most 255 bytes, never ending inside a UTF-8 character.
    virtual void SetMorphDataName(const char* text);

    chstrip::MorphRows GetMorphTable() const { return mMorphTable.Load(); }
    void SetMorphTable(const chstrip::MorphRows& rows) { mMorphTable.Store(rows); }
    // 1 while a parameter change comes from the morph; the editor reads and clears it.
    uint8_t GetMorphFlag() const { return mMorphFlag.load(std::memory_order_relaxed); }
    void SetMorphFlag(uint8_t flag) { mMorphFlag.store(flag, std::memory_order_relaxed); }
    // The message of the last failed state load, empty after a good one.
    const std::string& GetLoadError() const { return mLoadError; }
    KLMD_Manager* GetMorphDataManager();

private:
    void ApplyMorphRow(const chstrip::MorphRow& row);
    bool OnAudioThread() const;

    chstrip::MorphTable mMorphTable;
    char mMorphDataName[kNameSize] = {};
    std::atomic<uint8_t> mMorphFlag{0};
    std::atomic<std::thread::id> mAudioThread{};
    std::string mLoadError;
};

// Table accessors for the editor.
int32_t GetMorphValue(ZChannel_StripEffect* effect, int32_t row, int32_t column);
int32_t GetMorphParameterId(ZChannel_StripEffect* effect, int32_t row, int32_t column);
bool IsMorphRowComplete(ZChannel_StripEffect* effect, int32_t row);
