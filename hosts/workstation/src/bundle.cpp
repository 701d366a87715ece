/*
 * Reads and writes a bundle, one block of bytes that holds named entries, each stored raw or
 * zlib-compressed. After a fixed header come a little-endian count, a directory with one record
 * per entry, and the entries' bytes. Bundle::Parse walks the directory with a bounds-checked
 * cursor, unpacks each entry at once and checks its size and CRC, so a bundle is taken whole or
 * refused with a BundleError. PackBundle writes the same layout, so field order and widths must
 * change in both together.
 */
#include "wshost/bundle.h"

#include <cstring>
#include <set>

#include <zlib.h>

namespace xh::wshost {

namespace {

class Reader {
public:
    explicit Reader(std::span<const uint8_t> b) : b_(b) {}
    bool Take(size_t n, const uint8_t** p) {
        // at_ never passes the size, so the subtraction cannot wrap, whereas at_ + n could for a
        // huge n. A failed call leaves the position unchanged.
        if (b_.size() - at_ < n) return false;
        *p = b_.data() + at_;
        at_ += n;
        return true;
    }
    template <class T>
    bool Number(T* out) {
        const uint8_t* p;
        if (!Take(sizeof(T), &p)) return false;
        uint64_t v = 0;
        // Built byte by byte, lowest first, so the result does not depend on the machine's byte
        // order: 34 12 reads as 0x1234.
        for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(p[i]) << (8 * i);
        *out = T(v);
        return true;
    }

private:
    std::span<const uint8_t> b_;
    size_t at_ = 0;
};

template <class T>
void Put(std::vector<uint8_t>& out, T v) {
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(uint8_t(uint64_t(v) >> (8 * i)));
}

bool Inflate(std::span<const uint8_t> in, uint32_t size, std::vector<uint8_t>& out) {
    // Deflate cannot expand more than 1032-fold: a larger size is damaged, and is refused
    // before it is allocated.
    if (size > uint64_t(in.size()) * 1032) return false;
    out.assign(size, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    // One spare byte tells data that inflates to more than the entry's size.
    uint8_t spare = 0;
    z.next_out = size ? out.data() : &spare;
    z.avail_out = size ? size : 1;
    int rc = inflate(&z, Z_FINISH);
    // The output is full but the stream has not ended. One more byte of room shows whether it
    // holds more data: total_out then becomes size + 1 and the test below fails.
    if (rc == Z_BUF_ERROR && size && z.avail_out == 0) {
        z.next_out = &spare;
        z.avail_out = 1;
        rc = inflate(&z, Z_FINISH);
    }
    // avail_in must be 0, so bytes left over after the end of the stream count as damage too.
    const bool ok = rc == Z_STREAM_END && z.total_out == size && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

}  // namespace

const char* BundleErrorText(BundleError error) {
    switch (error) {
        case BundleError::None: return "no error";
        case BundleError::BadHeader: return "not a bundle (header line)";
        case BundleError::BadDirectory: return "damaged directory";
        case BundleError::PastEnd: return "entry past the end of the bundle";
        case BundleError::BadMethod: return "unknown storage method";
        case BundleError::BadData: return "compressed data damaged or cut short";
        case BundleError::CrcMismatch: return "CRC mismatch";
        case BundleError::TooLarge: return "bundle beyond its limits";
    }
    return "?";
}

uint32_t Crc32(std::span<const uint8_t> data) {
    uLong crc = crc32(0, nullptr, 0);
    // zlib takes at most 4 GiB - 1 bytes per call.
    while (!data.empty()) {
        const size_t n = std::min<size_t>(data.size(), 1u << 30);
        crc = crc32(crc, data.data(), uInt(n));
        data = data.subspan(n);
    }
    return uint32_t(crc);
}

// Offsets count from the start of the whole bundle, header included, so entry data is cut from
// bytes and not from the cursor. The first bad entry ends the parse, and the entries unpacked so
// far go with the local bundle.
std::optional<Bundle> Bundle::Parse(std::span<const uint8_t> bytes, BundleError* error) {
    BundleError dummy;
    BundleError& err = error ? *error : dummy;
    err = BundleError::None;
    auto fail = [&](BundleError e) {
        err = e;
        return std::nullopt;
    };
    if (bytes.size() < kBundleHeader.size() ||
        std::memcmp(bytes.data(), kBundleHeader.data(), kBundleHeader.size()) != 0)
        return fail(BundleError::BadHeader);
    Reader r(bytes.subspan(kBundleHeader.size()));
    uint32_t count;
    if (!r.Number(&count)) return fail(BundleError::BadDirectory);
    if (count > kBundleMaxEntries) return fail(BundleError::TooLarge);

    Bundle bundle;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t nameLength;
        const uint8_t* name;
        uint8_t method;
        uint32_t offset, stored, size, crc;
        if (!r.Number(&nameLength) || nameLength == 0 || !r.Take(nameLength, &name) ||
            !r.Number(&method) || !r.Number(&offset) || !r.Number(&stored) || !r.Number(&size) ||
            !r.Number(&crc))
            return fail(BundleError::BadDirectory);
        // Compared in two steps because offset + stored could wrap in 32 bits. With 100 bytes,
        // offset 90 and stored 20, the first test passes and 20 > 10 refuses the entry.
        if (offset > bytes.size() || stored > bytes.size() - offset)
            return fail(BundleError::PastEnd);
        if (size > kBundleMaxEntrySize) return fail(BundleError::TooLarge);
        const auto data = bytes.subspan(offset, stored);
        std::vector<uint8_t> content;
        if (method == kBundleRaw) {
            if (stored != size) return fail(BundleError::BadData);
            content.assign(data.begin(), data.end());
        } else if (method == kBundleZlib) {
            if (!Inflate(data, size, content)) return fail(BundleError::BadData);
        } else {
            return fail(BundleError::BadMethod);
        }
        if (Crc32(content) != crc) return fail(BundleError::CrcMismatch);
        std::string key(reinterpret_cast<const char*>(name), nameLength);
        // emplace does not replace, so a name that comes twice is refused instead of hiding one of
        // its entries.
        if (!bundle.entries_.emplace(std::move(key), std::move(content)).second)
            return fail(BundleError::BadDirectory);
    }
    return bundle;
}

const std::vector<uint8_t>* Bundle::Find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> Bundle::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, data] : entries_) names.push_back(name);
    return names;
}

// Works in two passes, since each directory record carries the offset of data that lies after the
// whole directory: the first settles every stored form and sums the directory's length, the second
// writes the records, then the data.
std::vector<uint8_t> PackBundle(const std::vector<BundleItem>& items, bool compress) {
    struct Stored {
        uint8_t method;
        std::vector<uint8_t> bytes;
    };
    std::vector<Stored> stored;
    size_t directory = kBundleHeader.size() + 4;
    for (const BundleItem& item : items) {
        Stored s{kBundleRaw, item.data};
        // The packed form is kept only when it is shorter, so data that does not shrink stays raw.
        if (compress && !item.data.empty()) {
            uLongf length = compressBound(uLong(item.data.size()));
            std::vector<uint8_t> packed(length);
            if (compress2(packed.data(), &length, item.data.data(), uLong(item.data.size()),
                          Z_BEST_COMPRESSION) == Z_OK &&
                length < item.data.size()) {
                packed.resize(length);
                s = {kBundleZlib, std::move(packed)};
            }
        }
        stored.push_back(std::move(s));
        // Two bytes of name length, the name, one byte of method and four 32-bit fields: a
        // five-letter name takes 2 + 5 + 1 + 16 = 24 bytes.
        directory += 2 + item.name.size() + 1 + 16;
    }
    std::vector<uint8_t> out(kBundleHeader.begin(), kBundleHeader.end());
    Put<uint32_t>(out, uint32_t(items.size()));
    size_t offset = directory;
    for (size_t i = 0; i < items.size(); ++i) {
        Put<uint16_t>(out, uint16_t(items[i].name.size()));
        out.insert(out.end(), items[i].name.begin(), items[i].name.end());
        out.push_back(stored[i].method);
        Put<uint32_t>(out, uint32_t(offset));
        Put<uint32_t>(out, uint32_t(stored[i].bytes.size()));
        Put<uint32_t>(out, uint32_t(items[i].data.size()));
        Put<uint32_t>(out, Crc32(items[i].data));
        offset += stored[i].bytes.size();
    }
    for (const Stored& s : stored) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    return out;
}

}  // namespace xh::wshost
