// The module's register of live framework objects, by kind. Objects enter it when they are
// built and leave it when they are destroyed; an address that arrives in a message or an
// attribute is looked up here before it is used, so a stale or forged address is refused
// instead of followed.
//
// Any thread; takes a lock, so never call it from the audio path.
#pragma once

#include <cstdint>

enum ZLiveKind : int32_t {
    kZLiveEffect = 0,
    kZLiveEditor = 1,
    kZLiveLinkedStorage = 2,
    // The GUI-free face through which a processor reaches an open editor (ZEditorLink); kept
    // apart from kZLiveEditor, whose entries are framework editors of another type.
    kZLiveEditorLink = 3,
    // The hardware-link faces of the interface-model plug-ins: a processor's ITeskarPlugin and
    // a controller's ITeskarPluginController, by those interface addresses.
    kZLiveLinkPlugin = 4,
    kZLiveLinkController = 5,
    kZLiveKindCount
};

namespace ZLiveObjects {

void Add(ZLiveKind kind, const void* object);
void Remove(ZLiveKind kind, const void* object);
bool Contains(ZLiveKind kind, const void* object);
int32_t Count(ZLiveKind kind);

// The object of that kind at a message's 64-bit address; null when none lives there.
void* Find(ZLiveKind kind, uint64_t address);

template <typename T>
T* FindAs(ZLiveKind kind, uint64_t address) {
    return static_cast<T*>(Find(kind, address));
}

// Enters an object for its own lifetime.
class Entry {
public:
    Entry(ZLiveKind kind, const void* object) : mKind(kind), mObject(object) { Add(kind, object); }
    ~Entry() { Remove(mKind, mObject); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

private:
    ZLiveKind mKind;
    const void* mObject;
};

}  // namespace ZLiveObjects
