// The channel-strip storage's device side, written once over its storage base: the linked
// build puts it on the hardware-link storage, the mixer's module build on the module storage.
// Base must offer getMemoryApi() (an IXHQuorvel*, null when unbound) and getChannel(), and
// derive from ZParameterStorageBase. Adds the morph-data library and the device's morph data:
// whether the strip differs from a fresh one, sending a morph-data block as the device's
// morph table, and reading the device's morph name and morph system id.
//
// Threads: the UI thread, as the storage base.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "devparam/address_tables.h"
#include "devparam/morph_records.h"
#include "zchannel_stripstorage.h"

namespace chstrip {

// Results of writeMorphBlock besides the conversion's 1 (size) and 2 (magic).
inline constexpr int32_t kMorphWriteRefused = 3;  // the service did not take the records
inline constexpr int32_t kMorphWriteUnbound = 4;  // no device memory

template <class Base>
class ChStripDeviceStorage : public Base, public ChStripLibraryHolder {
public:
    template <class... Args>
    explicit ChStripDeviceStorage(std::string folder, Args&&... args)
        : Base(std::forward<Args>(args)...), ChStripLibraryHolder(this, std::move(folder)) {}

    // True when the device's strip on this channel differs from a fresh one.
    virtual bool isChannelModified() {
        auto* memory = this->getMemoryApi();
        return memory && memory->IsChannelModified(uint16_t(this->getChannel())) == S_OK;
    }

    // Sends a 512-byte morph-data block as the device's morph data of this channel: 0 on
    // success, 1 or 2 for a block of the wrong size or magic (nothing is sent), 3 when the
    // service refused the records, 4 without device memory.
    virtual int32_t writeMorphBlock(const char* name, const uint8_t* block, int32_t size) {
        auto* memory = this->getMemoryApi();
        if (!memory) return kMorphWriteUnbound;
        std::vector<xh::client::MemoryRecord> records(devparam::kMorphRecordCount);
        const int32_t result =
            devparam::KLMDBlockToMemoryRecords(name, block, size, uint16_t(this->getChannel()), records.data());
        if (result != devparam::kMorphBlockOk) return result;
        return memory->SetMorphingTable(records.data()) == S_OK ? 0 : kMorphWriteRefused;
    }

    // The device's morph name (element 65) into 256 bytes, up to its first 0.
    virtual void readMorphSystemName(char* buffer) {
        readElementBytes(xh::client::MorphSystemName, buffer, devparam::kMorphNameBytes, true);
    }

    // The device's morph system id (element 64, four bytes).
    virtual void readMorphSystemId(char* buffer) {
        readElementBytes(xh::client::MorphSystemId, buffer, devparam::kMorphIdBytes, false);
    }

private:
    // The element's indexes 0 .. count - 1 of this channel as bytes, into a buffer zeroed
    // first; a text ends at its first 0. Nothing without device memory.
    void readElementBytes(uint16_t element, char* buffer, int32_t count, bool text) {
        auto* memory = this->getMemoryApi();
        if (!memory || !buffer) return;
        std::memset(buffer, 0, size_t(count));
        for (uint32_t i = 0; i < uint32_t(count); ++i) {
            int32_t v = 0;
            memory->GetValue(element, uint16_t(this->getChannel()), &v, i);
            if (text && v == 0) break;
            buffer[i] = char(v);
        }
    }
};

}  // namespace chstrip
