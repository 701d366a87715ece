// Typed registry helpers shared by both back ends.
#include <cstring>

#include "xhplat/registry.h"

namespace xhplat {

RegKey& RegKey::operator=(RegKey&& other) noexcept {
    // Without this check a self-move would close the very key it is meant to keep.
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

std::optional<uint32_t> RegKey::ReadDword(std::u16string_view name) const {
    uint32_t type = 0, value = 0, size = sizeof value;
    // Type and size must both match, so a value of another type, or a DWORD stored with only two
    // bytes, reads as absent.
    if (QueryValue(name, &type, &value, &size) != ERROR_SUCCESS || type != kRegDword ||
        size != sizeof value)
        return std::nullopt;
    return value;
}

std::optional<std::vector<uint8_t>> RegKey::ReadBinary(std::u16string_view name,
                                                       uint32_t* type) const {
    uint32_t t = 0, size = 0;
    // With no buffer, this first call only asks for the type and the size to allocate.
    if (QueryValue(name, &t, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    std::vector<uint8_t> data(size);
    // The value may grow between the two calls; ask again until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Size goes in as the room available and comes back as the bytes used or needed, which is
        // why both paths below resize to it.
        const uint32_t rc = QueryValue(name, &t, data.data(), &size);
        if (rc == ERROR_SUCCESS) {
            // The value may also have shrunk since the size was asked, so the unused tail is cut
            // off.
            data.resize(size);
            if (type) *type = t;
            return data;
        }
        if (rc != ERROR_MORE_DATA) return std::nullopt;
        data.resize(size);
    }
    // Four tries that all found a larger value end as a failed read, so a value that keeps growing
    // cannot hold the caller here.
    return std::nullopt;
}

namespace {

std::u16string FromBytes(const std::vector<uint8_t>& data) {
    // Halving drops an odd last byte, so callers refuse odd sizes first.
    std::u16string s(data.size() / 2, u'\0');
    if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
    return s;
}

}  // namespace

std::optional<std::u16string> RegKey::ReadString(std::u16string_view name) const {
    uint32_t type = 0;
    auto data = ReadBinary(name, &type);
    if (!data || (type != kRegSz && type != kRegExpandSz) || data->size() % 2 != 0)
        return std::nullopt;
    std::u16string s = FromBytes(*data);
    // Zero bytes of data count as an empty string, but data without a final null is refused below.
    if (s.empty()) return s;
    if (s.back() != u'\0') return std::nullopt;
    // The text stops at the first null, so "ab\0cd\0" reads as "ab".
    return s.substr(0, s.find(u'\0'));
}

std::optional<std::vector<std::u16string>> RegKey::ReadMultiString(
    std::u16string_view name) const {
    uint32_t type = 0;
    auto data = ReadBinary(name, &type);
    if (!data || type != kRegMultiSz || data->size() % 2 != 0) return std::nullopt;
    const std::u16string s = FromBytes(*data);
    if (!s.empty() && s.back() != u'\0') return std::nullopt;
    std::vector<std::u16string> items;
    size_t pos = 0;
    // The last character is known to be a null, so find always succeeds. For "a\0b\0\0", pos 0
    // yields "a", pos 2 yields "b", and at pos 4 the null is found at once and ends the list.
    while (pos < s.size()) {
        const size_t end = s.find(u'\0', pos);
        if (end == pos) break;  // the empty string ends the list
        items.emplace_back(s.substr(pos, end - pos));
        pos = end + 1;
    }
    return items;
}

uint32_t RegKey::WriteDword(std::u16string_view name, uint32_t value) {
    return SetValue(name, kRegDword, &value, sizeof value);
}

uint32_t RegKey::WriteString(std::u16string_view name, std::u16string_view value, uint32_t type) {
    std::u16string s(value);
    // The stored size includes the terminator, which ReadString requires: "ab" is written as 6
    // bytes.
    s.push_back(u'\0');
    return SetValue(name, type, s.data(), static_cast<uint32_t>(s.size() * 2));
}

uint32_t RegKey::WriteBinary(std::u16string_view name, const void* data, uint32_t size) {
    return SetValue(name, kRegBinary, data, size);
}

// Each item gets a null and one more closes the list, so no items at all writes a single null,
// which reads back as an empty list. Items must not be empty: ReadMultiString would take one for
// the end of the list.
uint32_t RegKey::WriteMultiString(std::u16string_view name,
                                  const std::vector<std::u16string>& items) {
    std::u16string s;
    for (const auto& item : items) {
        s += item;
        s.push_back(u'\0');
    }
    s.push_back(u'\0');
    return SetValue(name, kRegMultiSz, s.data(), static_cast<uint32_t>(s.size() * 2));
}

uint32_t RegDeleteKeyTree(RegRoot root, std::u16string_view path, RegView view) {
    while (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
    const size_t slash = path.rfind(u'\\');
    // "A\B\" loses its trailing backslash and splits into parent "A" and leaf "B"; a single name
    // has an empty parent path, which opens the root itself.
    const std::u16string_view parentPath =
        slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
    const std::u16string_view leaf =
        slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    // An empty path stops here, so a root is not deleted as a whole.
    if (leaf.empty()) return ERROR_INVALID_PARAMETER;
    RegKey parent;
    uint32_t rc = RegKey::Open(root, parentPath, parent, RegAccess::ReadWrite, view);
    // A missing parent means the key is already gone. That counts as success, as does a missing
    // leaf below, so a deletion can be repeated.
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    rc = parent.DeleteTree(leaf);
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

}  // namespace xhplat
