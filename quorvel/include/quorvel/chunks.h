// Memory chunks: the self-describing byte stream in which scenes, morph tables and whole
// memory states leave and enter the service. A named memory chunk N is the format chunk
// "F_" + N (the element list) followed by the data chunk "D_" + N (the values).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quorvel/image.h"
#include "quorvel/memory_model.h"

namespace xh::quorvel {

inline constexpr uint32_t kChunkHeaderSize = 32;
inline constexpr uint32_t kChunkNameSize = 16;
inline constexpr uint32_t kChunkFormatVersion = 10100;
inline constexpr uint16_t kChunkRepeatMarker = 0x8001;
inline constexpr char kEndChunkName[] = "END_CHUNK";

inline constexpr std::string_view kCurrentSceneChunk = "CurrentScene";
inline constexpr std::string_view kMorphingTableChunk = "MorphingTable";
inline constexpr std::string_view kAllChunk = "All";

// An element list entry: an element number, or a repeat marker (kListMarker | count) after
// which every element entry repeats for channels 0 to count - 1.
inline constexpr uint16_t kListMarker = 0x8000;
constexpr uint16_t Repeat(uint16_t count) { return uint16_t(kListMarker | count); }
using ElementList = std::span<const uint16_t>;

// The scene list, the scene list without master level and balance, the reduced (project)
// scene, the morph tables, and the whole memory (for dumps of the simulated device).
ElementList SceneList();
ElementList SceneListWithoutMaster();
ElementList ReducedSceneList();
ElementList MorphingTableList();
ElementList AllMemoryList();

// Whether the element is carried by the scene list (its changes modify the scene).
bool IsSceneElement(uint16_t element);

enum class ByteOrder { Little, Big };

// Size of the chunk pair: two headers, the format entries and every addressable value.
uint32_t MemoryChunkSize(ElementList list);

// The chunk pair for the list, values taken from the image. Names are cut to 14 characters.
std::vector<uint8_t> WriteMemoryChunk(ElementList list, const DeviceMemoryImage& image,
                                      std::string_view name,
                                      ByteOrder order = ByteOrder::Little);

enum class ChunkStatus {
    Ok,
    Missing,     // format or data chunk not found
    BadFormat,   // damaged header, unknown version, bad marker, values past the end
    BadElement,  // an old-format list names an element outside the map
};

// Loads the named memory chunk from a chunk stream into the model with load writes
// (clamped, no mirroring, dependent updates and pending flags), then applies the
// sample-rate limit. All or nothing: on any failure the model is left exactly as it was.
ChunkStatus LoadMemoryChunk(MemoryModel& model, std::span<const uint8_t> buffer,
                            std::string_view name);

}  // namespace xh::quorvel
