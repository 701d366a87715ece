/*
 * Keeps a registry tree in memory and serves it both to host code, by path, and to kernel-style Zw
 * calls, by handle. Path calls walk down from the root through find, while handle calls go through
 * withKey, which takes the registry lock and has keyOf turn the handle into a key. Each key holds
 * a child map indexed by upper-cased name and an order list of the same names, and the two must
 * change together. Deleted keys leave the tree but stay allocated, because open handles still
 * point at them.
 */
#include "xhkernel/registry.h"

#include <cstring>

#include "scheduler.h"

namespace xh::km {

namespace {
// Body of a key object behind a handle. The key pointer does not own its target: the tree owns a
// live key and removed_ a deleted one. The access mask is fixed when the handle is opened, and
// keyOf checks later calls against it.
struct KeyHandleBody {
    Registry::Key* key;
    ACCESS_MASK access;
};

std::vector<std::u16string> splitPath(std::u16string_view path) {
    std::vector<std::u16string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find(u'\\', i);
        if (j == std::u16string_view::npos) j = path.size();
        if (j > i) parts.emplace_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// Adds the key-specific rights for each generic bit and leaves the generic bit set. Without this a
// handle opened with GENERIC_READ would fail keyOf's test for KEY_QUERY_VALUE.
ACCESS_MASK mapGeneric(ACCESS_MASK a) {
    if (a & GENERIC_ALL) a |= KEY_ALL_ACCESS;
    if (a & GENERIC_READ) a |= KEY_READ;
    if (a & GENERIC_WRITE) a |= KEY_WRITE;
    return a;
}
}  // namespace

Registry::Registry(Machine& machine) : machine_(machine), root_(std::make_unique<Key>()) {
    // find compares the first path part with REGISTRY itself, but pathOf reads this name, so the
    // two spellings have to agree.
    root_->name = u"REGISTRY";
}

Registry::~Registry() = default;

// Walks the path one part at a time, ignoring case, and returns null if the first part is not
// REGISTRY. With create set it adds every missing level, not just the last. The result is a bare
// pointer into the tree, so it should be used under the lock.
Registry::Key* Registry::find(std::u16string_view path, bool create) {
    auto parts = splitPath(path);
    if (parts.empty() || !equalsNoCase(parts[0], u"REGISTRY")) return nullptr;
    Key* k = root_.get();
    for (size_t i = 1; i < parts.size(); ++i) {
        std::u16string up = upcase(parts[i]);
        auto it = k->children.find(up);
        if (it == k->children.end()) {
            if (!create) return nullptr;
            auto child = std::make_unique<Key>();
            // The name keeps the caller's spelling for display, while the map and order list use
            // the upper-cased form for lookup.
            child->name = parts[i];
            child->parent = k;
            it = k->children.emplace(up, std::move(child)).first;
            k->order.push_back(up);
        }
        k = it->second.get();
    }
    return k;
}

// Builds the path from the leaf upwards by prepending: for key A under the root, p is \A and then
// \REGISTRY\A. A removed key has no parent, so it would yield just its own name.
std::u16string Registry::pathOf(const Key* key) {
    std::u16string p;
    for (const Key* k = key; k; k = k->parent) p = u"\\" + k->name + p;
    return p;
}

// Detaches a key from its parent; the root has no parent and is left alone. Children are not
// touched, and their parent pointers would stay set, so keyOf would not see them as deleted.
// ZwDeleteKey therefore refuses keys that have children.
void Registry::remove(Key* key) {
    Key* parent = key->parent;
    if (!parent) return;
    std::u16string up = upcase(key->name);
    auto it = parent->children.find(up);
    if (it == parent->children.end()) return;
    // Ownership moves out before the erase, which would otherwise destroy the key while handle
    // bodies still point to it.
    removed_.push_back(std::move(it->second));
    parent->children.erase(it);
    std::erase(parent->order, up);
    // The null parent is the mark by which keyOf recognises a deleted key.
    key->parent = nullptr;
}

// Creates missing keys along the path. An existing value of the same name in any case is replaced
// whole, including its displayed spelling.
void Registry::setValue(std::u16string_view path, std::u16string_view name, ULONG type, std::vector<uint8_t> data) {
    std::lock_guard<std::recursive_mutex> g(m_);
    Key* k = find(path, true);
    k->values[upcase(name)] = {std::u16string(name), RegistryValue{type, std::move(data)}};
}

void Registry::setDword(std::u16string_view path, std::u16string_view name, uint32_t v) {
    std::vector<uint8_t> d(4);
    std::memcpy(d.data(), &v, 4);
    setValue(path, name, REG_DWORD, std::move(d));
}

void Registry::setString(std::u16string_view path, std::u16string_view name, std::u16string_view text) {
    // The stored size counts the terminating null, which the zero fill supplies: "ab" takes 6
    // bytes, of which 4 are copied.
    std::vector<uint8_t> d((text.size() + 1) * 2, 0);
    std::memcpy(d.data(), text.data(), text.size() * 2);
    setValue(path, name, REG_SZ, std::move(d));
}

// Returns a copy, so the result stays usable after the lock is released and the value is changed.
std::optional<RegistryValue> Registry::value(std::u16string_view path, std::u16string_view name) const {
    std::lock_guard<std::recursive_mutex> g(m_);
    // The const_cast is sound because find changes nothing when create is false.
    Key* k = const_cast<Registry*>(this)->find(path, false);
    if (!k) return std::nullopt;
    auto it = k->values.find(upcase(name));
    if (it == k->values.end()) return std::nullopt;
    return it->second.second;
}

std::optional<uint32_t> Registry::dword(std::u16string_view path, std::u16string_view name) const {
    auto v = value(path, name);
    // A value of another type is not converted, even if it has four bytes; the caller gets
    // nullopt, just as for a missing one.
    if (!v || v->type != REG_DWORD || v->data.size() < 4) return std::nullopt;
    uint32_t x;
    std::memcpy(&x, v->data.data(), 4);
    return x;
}

bool Registry::keyExists(std::u16string_view path) const {
    std::lock_guard<std::recursive_mutex> g(m_);
    return const_cast<Registry*>(this)->find(path, false) != nullptr;
}

void Registry::createKey(std::u16string_view path) {
    std::lock_guard<std::recursive_mutex> g(m_);
    find(path, true);
}

std::vector<std::u16string> Registry::subkeys(std::u16string_view path) const {
    std::lock_guard<std::recursive_mutex> g(m_);
    std::vector<std::u16string> out;
    Key* k = const_cast<Registry*>(this)->find(path, false);
    if (!k) return out;
    // Lists children in creation order with their original spelling. at() throws if order names a
    // child that the map lacks, so both must be kept in step.
    for (auto& up : k->order) out.push_back(k->children.at(up)->name);
    return out;
}

std::u16string Registry::addAudioEndpoint(bool capture, std::u16string_view endpointId,
                                          std::u16string_view instanceText,
                                          const std::vector<std::pair<std::u16string, RegistryValue>>& properties) {
    // The flow part is appended straight to the root constant, so that constant has to bring its
    // own trailing backslash.
    std::u16string key =
        std::u16string(kMmDevicesRoot) + (capture ? u"Capture\\" : u"Render\\") + std::u16string(endpointId);
    std::u16string props = key + u"\\Properties";
    // Writing the first value also creates the endpoint key and its Properties subkey. The
    // caller's properties come after it, so one with the same name would replace the instance
    // text.
    setString(props, kEndpointInstanceProperty, instanceText);
    for (auto& [name, v] : properties) setValue(props, name, v.type, v.data);
    return key;
}

// Shared by ZwOpenKey and ZwCreateKey. It resolves the name to a full path, finds or creates the
// key, then wraps it in a new object and handle. Failures return before any object is made,
// leaving out and disposition untouched.
NTSTATUS Registry::open(HANDLE* out, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes, bool create,
                        ULONG* disposition) {
    if (!out || !attributes || !attributes->ObjectName) return STATUS_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> g(m_);
    std::u16string path(view(*attributes->ObjectName));
    if (attributes->RootDirectory) {
        NTSTATUS st;
        // Creating below a base handle needs KEY_CREATE_SUB_KEY on it, while a plain open needs no
        // right. An empty relative name leaves only a trailing separator, which splitPath drops,
        // so it opens the base key again.
        Key* base = keyOf(attributes->RootDirectory, create ? KEY_CREATE_SUB_KEY : 0, st);
        if (!base) return st;
        path = pathOf(base) + u"\\" + path;
    } else if (path.empty() || path[0] != u'\\') {
        return STATUS_OBJECT_PATH_NOT_FOUND;
    }
    // Looks up without creating first, so that the disposition can tell an existing key from a new
    // one.
    Key* k = find(path, false);
    ULONG disp = REG_OPENED_EXISTING_KEY;
    if (!k) {
        if (!create) return STATUS_OBJECT_NAME_NOT_FOUND;
        auto parts = splitPath(path);
        std::u16string parentPath;
        // Only the last level may be created here, unlike setValue: for \REGISTRY\A\B, the parent
        // \REGISTRY\A must already exist.
        for (size_t i = 0; i + 1 < parts.size(); ++i) parentPath += u"\\" + parts[i];
        if (parts.size() < 2 || !find(parentPath, false)) return STATUS_OBJECT_NAME_NOT_FOUND;
        k = find(path, true);
        disp = REG_CREATED_NEW_KEY;
    }
    auto& ob = machine_.objects();
    auto* body = static_cast<KeyHandleBody*>(ob.create(CmKeyObjectType, sizeof(KeyHandleBody), nullptr));
    body->key = k;
    body->access = mapGeneric(access);
    *out = ob.insertHandle(body, body->access,
                           KernelMode);
    // Gives up the reference held since create, leaving the object's lifetime to the handle.
    ob.dereference(body);
    if (disposition) *disposition = disp;
    return STATUS_SUCCESS;
}

// Turns a handle into a key pointer, or returns null with the reason in status. Callers should
// hold the registry lock for as long as they use the pointer.
Registry::Key* Registry::keyOf(HANDLE key, ACCESS_MASK needed, NTSTATUS& status) {
    void* obj = nullptr;
    // Asks for no access at this point, since the rights are compared with body->access below.
    status = machine_.objects().referenceByHandle(key, 0, CmKeyObjectType, KernelMode, &obj);
    if (!NT_SUCCESS(status)) return nullptr;
    auto* body = static_cast<KeyHandleBody*>(obj);
    // Key and access are copied out first because the body may go away once the reference is
    // dropped.
    Key* k = body->key;
    ACCESS_MASK granted = body->access;
    machine_.objects().dereference(obj);
    // One missing bit is enough to refuse: needing 0x3 with 0x1 granted leaves 0x2. A need of 0
    // passes for any handle.
    if ((needed & ~granted) != 0) {
        status = STATUS_ACCESS_DENIED;
        return nullptr;
    }
    // The root also has a null parent, so it must be excluded from the deleted test.
    if (!k->parent && k != root_.get()) {
        status = STATUS_DELETE_PENDING;  // deleted while open
        return nullptr;
    }
    status = STATUS_SUCCESS;
    return k;
}

// Needs no access right. For a deleted key it returns keyOf's STATUS_DELETE_PENDING and leaves out
// as it was.
NTSTATUS Registry::fullPathOf(HANDLE key, std::u16string& out) {
    NTSTATUS st;
    Key* k = keyOf(key, 0, st);
    if (!k) return st;
    out = pathOf(k);
    return STATUS_SUCCESS;
}

// --- kernel API ----------------------------------------------------------------------------

namespace {
// Runs f(key) under the registry lock for a handle that grants the access.
template <typename F>
NTSTATUS withKey(HANDLE key, ACCESS_MASK access, F&& f) {
    KernelEntry e;
    Registry& r = Machine::current().registry();
    // Held across both keyOf and f, so the key cannot be deleted between the check and its use.
    std::lock_guard<std::recursive_mutex> g(r.lock());
    NTSTATUS st;
    Registry::Key* k = r.keyOf(key, access, st);
    return k ? f(k) : st;
}
}  // namespace

NTSTATUS ZwOpenKey(HANDLE* key, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes) {
    KernelEntry e;
    return Machine::current().registry().open(key, access, attributes, false, nullptr);
}

// The unnamed parameters are ignored, so the create options have no effect on the key.
NTSTATUS ZwCreateKey(HANDLE* key, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes, ULONG, UNICODE_STRING*, ULONG,
                     ULONG* disposition) {
    KernelEntry e;
    return Machine::current().registry().open(key, access, attributes, true, disposition);
}

NTSTATUS ZwQueryValueKey(HANDLE key, UNICODE_STRING* name, KEY_VALUE_INFORMATION_CLASS cls, PVOID info,
                         ULONG length, ULONG* resultLength) {
    return withKey(key, KEY_QUERY_VALUE, [&](Registry::Key* k) -> NTSTATUS {
        if (cls != KeyValuePartialInformation) return STATUS_INVALID_PARAMETER;
        // A null name is looked up as the empty name.
        auto it = k->values.find(upcase(name ? view(*name) : std::u16string_view()));
        if (it == k->values.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
        const RegistryValue& v = it->second.second;
        const ULONG header = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
        const ULONG need = header + static_cast<ULONG>(v.data.size());
        // Set before the length checks, so a caller can pass length 0 to learn the size and then
        // call again with a large enough buffer.
        if (resultLength) *resultLength = need;
        if (length < header) return STATUS_BUFFER_TOO_SMALL;
        auto* p = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(info);
        p->TitleIndex = 0;
        p->Type = v.type;
        p->DataLength = static_cast<ULONG>(v.data.size());
        // The header reports the full data size even when the data is cut. With a 12-byte header
        // and 4 data bytes, need is 16; a length of 14 copies 2 bytes and returns
        // STATUS_BUFFER_OVERFLOW.
        if (length < need) {
            std::memcpy(p->Data, v.data.data(), length - header);
            return STATUS_BUFFER_OVERFLOW;
        }
        if (!v.data.empty()) std::memcpy(p->Data, v.data.data(), v.data.size());
        return STATUS_SUCCESS;
    });
}

NTSTATUS ZwSetValueKey(HANDLE key, UNICODE_STRING* name, ULONG, ULONG type, const void* data, ULONG size) {
    return withKey(key, KEY_SET_VALUE, [&](Registry::Key* k) -> NTSTATUS {
        std::u16string n(name ? view(*name) : std::u16string_view());
        auto* b = static_cast<const uint8_t*>(data);
        k->values[upcase(n)] = {n, RegistryValue{type, std::vector<uint8_t>(b, b + size)}};
        return STATUS_SUCCESS;
    });
}

NTSTATUS ZwDeleteValueKey(HANDLE key, UNICODE_STRING* name) {
    return withKey(key, KEY_SET_VALUE, [&](Registry::Key* k) -> NTSTATUS {
        // erase returns how many entries it removed, so 0 means there was no such value.
        return k->values.erase(upcase(view(*name))) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
    });
}

namespace {
// Writes a name in either of two layouts for ZwEnumerateKey and ZwQueryKey. NameLength is in bytes
// and gives the full length even if the text is cut; no terminating null is added.
NTSTATUS putName(const std::u16string& n, KEY_INFORMATION_CLASS cls, PVOID info, ULONG length, ULONG* resultLength) {
    const ULONG bytes = static_cast<ULONG>(n.size() * 2);
    ULONG header;
    if (cls == KeyBasicInformation) header = offsetof(KEY_BASIC_INFORMATION, Name);
    else if (cls == KeyNameInformation) header = offsetof(KEY_NAME_INFORMATION, Name);
    else return STATUS_INVALID_PARAMETER;
    if (resultLength) *resultLength = header + bytes;
    if (length < header) return STATUS_BUFFER_TOO_SMALL;
    WCHAR* dst;
    if (cls == KeyBasicInformation) {
        auto* p = static_cast<KEY_BASIC_INFORMATION*>(info);
        p->LastWriteTime.QuadPart = 0;
        p->TitleIndex = 0;
        p->NameLength = bytes;
        dst = p->Name;
    } else {
        auto* p = static_cast<KEY_NAME_INFORMATION*>(info);
        p->NameLength = bytes;
        dst = p->Name;
    }
    // Cannot wrap, as lengths below the header have already returned. With room 6 and a 10-byte
    // name, 3 characters are copied and the result is STATUS_BUFFER_OVERFLOW.
    const ULONG room = length - header;
    std::memcpy(dst, n.data(), std::min(room, bytes));
    return room < bytes ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}
}  // namespace

NTSTATUS ZwEnumerateKey(HANDLE key, ULONG index, KEY_INFORMATION_CLASS cls, PVOID info, ULONG length,
                        ULONG* resultLength) {
    return withKey(key, KEY_ENUMERATE_SUB_KEYS, [&](Registry::Key* k) -> NTSTATUS {
        // Indexes follow creation order, and deleting a key shifts later ones down. A loop that
        // deletes as it enumerates must therefore ask for the same index again.
        if (index >= k->order.size()) return STATUS_NO_MORE_ENTRIES;
        return putName(k->children.at(k->order[index])->name, cls, info, length, resultLength);
    });
}

NTSTATUS ZwQueryKey(HANDLE key, KEY_INFORMATION_CLASS cls, PVOID info, ULONG length, ULONG* resultLength) {
    return withKey(key, 0, [&](Registry::Key* k) -> NTSTATUS {
        // Only KeyNameInformation gives the full path here; ZwEnumerateKey passes the bare child
        // name for both classes.
        return putName(cls == KeyNameInformation ? Registry::pathOf(k) : k->name, cls, info, length, resultLength);
    });
}

NTSTATUS ZwDeleteKey(HANDLE key) {
    return withKey(key, 0, [&](Registry::Key* k) -> NTSTATUS {
        // Subkeys must be deleted first, since remove detaches just this one key.
        if (!k->children.empty()) return STATUS_ACCESS_DENIED;
        Machine::current().registry().remove(k);
        return STATUS_SUCCESS;
    });
}

}  // namespace xh::km
