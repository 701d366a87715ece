/*
 * Holds a model of a device's memory behind a reference-counted COM object, through which a client
 * reads, changes, watches and saves its values. Initialize builds the model, the startup image for
 * defaults and the service that talks to the device; until it succeeds GetValue and SetValue fail.
 * A write goes to the model first, then Deliver tells the observers, then Queue hands the stored
 * result to the service. Data from the device comes in through DeviceSink, which calls the same
 * methods with sending off. One lock guards the model and stays held while observers are told.
 */
#include "quorvel/quorvel_object.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "quorvel/element_map.h"
#include "quorvel/sysex_wire.h"
#include "quorvel/value_text.h"
#include "xhplat/text.h"

namespace xh::quorvel {

using client::IMemObserver;
using client::MemoryRecord;
using client::ValueRecord;

namespace {

std::atomic<long> gObjects{0};

// The object whose receive thread runs a step on this thread.
thread_local const void* tlsStepOf = nullptr;

uint32_t Key(uint16_t element, uint16_t channel) { return (uint32_t(channel) << 16) | element; }

bool IsMorphable(uint16_t element) {
    return std::find(kMorphableStripElements.begin(), kMorphableStripElements.end(), element) !=
           kMorphableStripElements.end();
}

// The copy includes the terminating zero and belongs to the caller, who frees it as task memory.
// The result is null when the allocation fails.
char16_t* NewText(const std::u16string& s) {
    const size_t bytes = (s.size() + 1) * sizeof(char16_t);
    auto* t = static_cast<char16_t*>(xhplat::TaskMemAlloc(bytes));
    if (t) std::memcpy(t, s.c_str(), bytes);
    return t;
}

// The array position a write reaches: only array elements take the index.
bool Position(uint16_t element, uint32_t index, uint16_t* at) {
    const ElementDescriptor* d = FindElement(element);
    *at = d && d->isArray() ? uint16_t(index) : 0;
    // An array index past 0xFFFF is refused, since the cast above would turn 0x10000 into position
    // 0. Other elements accept any index and use position 0.
    return !(d && d->isArray() && index > 0xFFFF);
}

}  // namespace

long QuorvelObjectCount() { return gObjects.load(); }

// --- life ---------------------------------------------------------------------------------------

HRESULT Quorvel::Create(IUnknown* outer, REFIID iid, void** object, const ServiceTiming& timing) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* q = new (std::nothrow) Quorvel(timing);
    if (!q) return E_OUTOFMEMORY;
    const HRESULT hr = q->QueryInterface(iid, object);
    // Gives up the creator's own reference: the one QueryInterface added remains for the caller,
    // or after a failed query this ends the object.
    q->Release();
    return hr;
}

Quorvel::Quorvel(const ServiceTiming& timing) : timing_(timing) { ++gObjects; }

Quorvel::~Quorvel() {
    // The service's threads call into this object: they stop first.
    if (ModelService* s = service_.exchange(nullptr)) {
        // service_ is already null here, so Queue and QueryInterface no longer reach the service
        // while it shuts down.
        s->OuterReleasing();
        s->inner()->Release();
    }
    for (auto& [key, list] : observers_)
        for (IMemObserver* o : list) o->Release();
    --gObjects;
}

HRESULT Quorvel::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == client::kIID_IXHQuorvel) {
        *object = static_cast<client::IXHQuorvel*>(this);
        AddRef();
        return S_OK;
    }
    // Interfaces other than this object's own come from the service's inner object, so they are
    // found only once Initialize has succeeded. IUnknown is answered above, because COM tells
    // objects apart by that pointer.
    if (ModelService* s = service_.load()) return s->inner()->QueryInterface(iid, object);
    return E_NOINTERFACE;
}

ULONG Quorvel::AddRef() { return ++refs_; }

// When an observer drops the last reference during a receive step, the object is still in use
// further up the same thread's stack. The deletion then waits for DeviceSink::EndStep.
ULONG Quorvel::Release() {
    const ULONG left = --refs_;
    if (left == 0) {
        if (tlsStepOf == this)
            releasedInStep_ = true;  // an observer's call on the receive thread
        else
            delete this;
    }
    return left;
}

HRESULT Quorvel::Initialize() {
    std::lock_guard hold(lock_);
    if (model_) return S_OK;
    try {
        model_ = std::make_unique<MemoryModel>();
        // Copied before a write can reach the model, so GetDefaultValue keeps answering with the
        // startup values.
        defaults_ = std::make_unique<DeviceMemoryImage>(model_->image());
    } catch (const std::bad_alloc&) {
        model_.reset();
        return E_FAIL;
    }
    ModelService* s = ModelService::Create(static_cast<client::IXHQuorvel*>(this), &sink_, timing_);
    if (!s) {
        model_.reset();
        defaults_.reset();
        return E_FAIL;
    }
    service_ = s;
    return S_OK;
}

// --- values -------------------------------------------------------------------------------------

HRESULT Quorvel::GetValue(uint16_t element, uint16_t channel, int32_t* value, uint32_t index) {
    std::lock_guard hold(lock_);
    if (!model_ || !value || element >= kElementCount || index > 0xFFFF) return E_FAIL;
    const auto v = model_->Read(element, channel, uint16_t(index));
    if (!v) return E_FAIL;
    *value = *v;
    return S_OK;
}

HRESULT Quorvel::GetDefaultValue(uint16_t element, uint16_t channel, int32_t* value,
                                 uint32_t index) {
    std::lock_guard hold(lock_);
    if (!defaults_ || !value || element >= kElementCount || index > 0xFFFF) return E_FAIL;
    const auto v = ReadValue(*defaults_, element, channel, uint16_t(index));
    if (!v) return E_FAIL;
    *value = *v;
    return S_OK;
}

// Fills the record from what the model now holds, not from what was asked, so clamping is already
// in it and the relative flag is dropped. For kAllChannels the value of channel 0 stands for all.
// A position other than 0 gives no record, as the record has no field for it.
bool Quorvel::StoredChange(uint16_t element, uint16_t channel, uint16_t index, uint32_t flags,
                           ParamChangeRecord* record) const {
    if (index != 0) return false;
    const auto v = model_->Read(element, channel == kAllChannels ? 0 : channel);
    if (!v) return false;
    *record = {element, channel, *v, uint16_t(flags & ~kWriteRelative)};
    return true;
}

// Returns whether the write succeeded; a record whose element comes back as 0xFFFF means it did
// but there is nothing to send. SetValue, SetValues and SetValueAndSend test for that mark before
// they send.
bool Quorvel::WriteAndDeliver(uint16_t element, uint16_t channel, int32_t value, uint32_t index,
                              uint32_t flags, ParamChangeRecord* record) {
    uint16_t at = 0;
    if (!Position(element, index, &at)) return false;
    const WriteStatus status =
        model_->Write(element, channel, value, flags | kWriteClamp, kClientWrite, at);
    // Deliver stands first so that it runs for elements outside the scene too. The flag is set
    // just when an observer was told, and delivery also follows a write that failed.
    if (Deliver() && IsSceneElement(element)) modified_ = true;
    if (status != WriteStatus::Ok) return false;
    if (record && !StoredChange(element, channel, at, flags, record)) record->element = 0xFFFF;
    return true;
}

void Quorvel::Queue(uint32_t command, const void* data, uint32_t length, bool hold) {
    if (ModelService* s = service_.load()) s->SendCommand(command, data, length, hold ? 1 : 0);
}

HRESULT Quorvel::SetValue(uint16_t element, uint16_t channel, int32_t value, uint32_t index,
                          uint32_t flags, bool send) {
    std::lock_guard hold(lock_);
    if (!model_ || element >= kElementCount) return E_FAIL;
    ParamChangeRecord r{};
    if (!WriteAndDeliver(element, channel, value, index, flags, &r)) return E_FAIL;
    if (send && r.element != 0xFFFF) Queue(kCmdParamChange, &r, sizeof r, false);
    return S_OK;
}

HRESULT Quorvel::WriteValue(uint16_t element, uint16_t channel, int32_t value, bool send) {
    std::lock_guard hold(lock_);
    if (!model_ || element >= kElementCount) return E_FAIL;
    const WriteStatus status = model_->Write(element, channel, value, kWriteClamp, kClientWrite);
    // Like a single write, a write that changes nothing leaves the flag as it was.
    if (Deliver() && IsSceneElement(element)) modified_ = true;
    if (status != WriteStatus::Ok) return E_FAIL;
    ParamChangeRecord r{};
    if (send && StoredChange(element, channel, 0, 0, &r)) Queue(kCmdParamChange, &r, sizeof r, false);
    return S_OK;
}

HRESULT Quorvel::WriteValueAllChannels(uint16_t element, int32_t value, bool send) {
    return WriteValue(element, kAllChannels, value, send);
}

// Unlike in the single writes, a missing model, an unknown element or a failed write is passed
// over and the answer stays S_OK.
HRESULT Quorvel::SetValues(const ValueRecord* records, uint16_t count) {
    if (!records) return E_POINTER;
    std::lock_guard hold(lock_);
    if (!model_) return S_OK;
    // Gathered first because hold depends on whether another send follows. If the last of three
    // writes fails, the first goes with hold set and the second closes the batch.
    std::vector<ParamChangeRecord> sends;
    for (uint16_t i = 0; i < count; ++i) {
        const ValueRecord& v = records[i];
        if (v.element >= kElementCount) continue;
        // The record has no index: array elements are written at position 0.
        ParamChangeRecord r{};
        if (WriteAndDeliver(v.element, v.channel, v.value, 0, v.flags, &r) && r.element != 0xFFFF)
            sends.push_back(r);
    }
    // One batch; the last change that goes closes it, whichever record came last.
    for (size_t i = 0; i < sends.size(); ++i)
        Queue(kCmdParamChange, &sends[i], sizeof sends[i], i + 1 < sends.size());
    return S_OK;
}

HRESULT Quorvel::SetValueAndSend(uint16_t element, uint16_t channel, int32_t value,
                                 uint32_t index, uint32_t flags) {
    std::lock_guard hold(lock_);
    if (!model_ || element >= kElementCount) return E_FAIL;
    ParamChangeRecord r{};
    if (!WriteAndDeliver(element, channel, value, index, flags, &r)) return E_FAIL;
    // Goes straight to the send thread instead of through Queue. Without one the model keeps the
    // change and the answer is still S_OK.
    ModelService* s = service_.load();
    if (s && s->sendThread() && r.element != 0xFFFF)
        s->sendThread()->SendNow(kCmdParamChange, &r, sizeof r);
    return S_OK;
}

HRESULT Quorvel::GetElementInfo(uint16_t element, int32_t* minimum, int32_t* maximum,
                                int32_t* isSigned) {
    const ElementDescriptor* d = element < kElementCount ? FindElement(element) : nullptr;
    if (!d) return E_FAIL;
    if (!minimum || !maximum || !isSigned) return E_POINTER;
    *minimum = d->minimum;
    *maximum = d->maximum;
    *isSigned = d->isSigned() ? 1 : 0;
    return S_OK;
}

// Works on a full copy, so the live model and its pending changes stay untouched. The morph value
// written back equals the one held, hence the force; the copy then works out the strip's
// parameters again. Copying can run out of memory, which the callers catch.
MemoryModel Quorvel::MorphReapplied(uint16_t strip) const {
    MemoryModel scratch = *model_;
    const auto morph = scratch.Read(FxMorphValue, strip);
    scratch.Write(FxMorphValue, strip, morph.value_or(0), kWriteClamp | kWriteForce, kScratchWrite);
    return scratch;
}

// Starts from the table's default and replaces it for morphable strip elements and for the reverb
// range. If the scratch model gives no value, the table's default stays.
HRESULT Quorvel::GetInitialValue(uint16_t element, uint16_t channel, int32_t* value,
                                 int32_t* isSigned) {
    std::lock_guard hold(lock_);
    const ElementDescriptor* d = element < kElementCount ? FindElement(element) : nullptr;
    if (!d) return E_FAIL;
    if (!value || !isSigned) return E_POINTER;
    *value = d->defaultValue;
    *isSigned = d->isSigned() ? 1 : 0;
    if (!model_) return S_OK;
    try {
        if (IsMorphable(element)) {
            // The strip's parameters at its current morph position.
            const MemoryModel scratch = MorphReapplied(channel);
            if (const auto v = scratch.Read(element, channel)) *value = *v;
        } else if (element >= FxRevTime && element <= FxRevLowFreq) {
            // The defaults of the current reverb type.
            MemoryModel scratch;
            scratch.Write(FxRevType, 0, model_->Read(FxRevType, 0).value_or(0),
                          kWriteClamp | kWriteForce, kScratchWrite);
            if (const auto v = scratch.Read(element, 0)) *value = *v;
        }
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    return S_OK;
}

// S_OK means at least one morphable element differs from what the morph position alone would give,
// S_FALSE that none does. The optionals are compared whole: two empty reads count as equal.
HRESULT Quorvel::IsChannelModified(uint16_t channel) {
    std::lock_guard hold(lock_);
    if (!model_) return E_FAIL;
    try {
        const MemoryModel scratch = MorphReapplied(channel);
        for (uint16_t e : kMorphableStripElements)
            if (scratch.Read(e, channel) != model_->Read(e, channel)) return S_OK;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    return S_FALSE;
}

// --- texts --------------------------------------------------------------------------------------

HRESULT Quorvel::GetValueText(uint16_t element, uint16_t, int32_t value, char16_t** text) {
    std::lock_guard hold(lock_);
    if (!text) return E_POINTER;
    *text = nullptr;
    if (element >= kElementCount) return E_FAIL;
    const auto s = ValueText(model_ ? model_->image() : MakeStartupImage(), element, value);
    if (!s) return E_FAIL;
    *text = NewText(*s);
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT Quorvel::ParseValueText(uint16_t element, uint16_t, const char16_t* text, int32_t* value) {
    std::lock_guard hold(lock_);
    if (!value) return E_POINTER;
    if (element >= kElementCount || !text) return E_FAIL;
    // The namespace picks the free function; the bare name would find this method.
    const auto parsed =
        quorvel::ParseValueText(model_ ? model_->image() : MakeStartupImage(), element, text);
    // Written also for a text that is not recognised: the last index the search reached.
    *value = parsed.value;
    return parsed.ok ? S_OK : E_FAIL;
}

// --- chunks -------------------------------------------------------------------------------------

HRESULT Quorvel::GetChunk(void** buffer, uint32_t* size, ElementList list, std::string_view name) {
    std::lock_guard hold(lock_);
    if (!model_) return E_FAIL;
    if (!buffer || !size) return E_POINTER;
    *buffer = nullptr;
    *size = 0;
    std::vector<uint8_t> chunk;
    try {
        chunk = WriteMemoryChunk(list, model_->image(), name);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (chunk.empty()) return E_FAIL;
    void* out = xhplat::TaskMemAlloc(chunk.size());
    if (!out) return E_OUTOFMEMORY;
    std::memcpy(out, chunk.data(), chunk.size());
    *buffer = out;
    *size = uint32_t(chunk.size());
    return S_OK;
}

HRESULT Quorvel::GetCurrentScene(void** buffer, uint32_t* size, bool withoutMaster) {
    return GetChunk(buffer, size, withoutMaster ? SceneListWithoutMaster() : SceneList(),
                    kCurrentSceneChunk);
}

HRESULT Quorvel::GetCurrentSceneEx(void** buffer, uint32_t* size, uint32_t) {
    return GetChunk(buffer, size, ReducedSceneList(), kCurrentSceneChunk);
}

HRESULT Quorvel::GetMorphingTable(void** buffer, uint32_t* size) {
    return GetChunk(buffer, size, MorphingTableList(), kMorphingTableChunk);
}

// The caller must hold the lock. The flag is cleared after Deliver, so that writes observers make
// while being told don't leave a freshly loaded memory marked as modified.
HRESULT Quorvel::LoadChunk(const void* buffer, uint32_t size, std::string_view name) {
    if (!model_ || !buffer) return E_FAIL;
    if (LoadMemoryChunk(*model_, {static_cast<const uint8_t*>(buffer), size}, name) !=
        ChunkStatus::Ok)
        return E_FAIL;
    Deliver();
    modified_ = false;
    return S_OK;
}

// sendMode 0 loads without sending, 1 sends the scene and then asks the device to store it, and
// other values just send it. The store command has to come second, or it would act on the scene
// before.
HRESULT Quorvel::SetCurrentScene(const void* buffer, uint32_t size, uint32_t sendMode) {
    std::lock_guard hold(lock_);
    const HRESULT hr = LoadChunk(buffer, size, kCurrentSceneChunk);
    // Only a whole, valid scene goes to the device.
    if (hr == S_OK && sendMode != 0) {
        Queue(kCmdDumpScene, buffer, size, false);
        if (sendMode == 1) Queue(kCmdStoreScene, nullptr, 0, false);
    }
    return hr;
}

HRESULT Quorvel::LoadAll(const void* buffer, uint32_t size) {
    std::lock_guard hold(lock_);
    return LoadChunk(buffer, size, kAllChunk);
}

HRESULT Quorvel::SetMorphingTable(const MemoryRecord* records) {
    std::lock_guard hold(lock_);
    if (!model_) return E_FAIL;
    if (!records) return E_POINTER;
    size_t n = 0;
    std::vector<uint8_t> chunk;
    try {
        // All or nothing: a failing record leaves the image as it was.
        MemoryModel trial = *model_;
        // The list ends at the record marked kMemoryRecordEnd, so n becomes the index of that end
        // record. Unknown elements are skipped but counted.
        for (; records[n].element != client::kMemoryRecordEnd; ++n) {
            const MemoryRecord& r = records[n];
            if (r.element >= kElementCount) continue;
            if (trial.Write(r.element, r.channel, r.value, kWriteClamp, kClientWrite, r.index) !=
                WriteStatus::Ok)
                return E_FAIL;
        }
        // Made before the trial replaces the model, so a failure here still changes nothing.
        chunk = WriteMemoryChunk(MorphingTableList(), trial.image(), kMorphingTableChunk);
        if (chunk.empty()) return E_FAIL;
        *model_ = std::move(trial);
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    Queue(kCmdDumpMorphTable, chunk.data(), uint32_t(chunk.size()), false);

    // The strip the first record belongs to takes its morph value again from the new table.
    bool reapplied = false;
    // The end record's value is a switch: 0 asks for the morph value to be applied again.
    if (n > 0 && records[n].value == 0) {
        const ElementDescriptor* d =
            records[0].element < kElementCount ? FindElement(records[0].element) : nullptr;
        // Morph rows are numbered on through the strips, so the division gives the strip: with R
        // rows per strip, channel 2R + 1 belongs to strip 2.
        const uint16_t strip = d && d->group == kGroupMorphRow
                                   ? uint16_t(records[0].channel / kMorphRowsPerStrip)
                                   : records[0].channel;
        if (const auto morph = model_->Read(FxMorphValue, strip)) {
            // Takes the lock a second time on this thread. It also delivers the table's changes
            // and queues the morph value behind the table, so Deliver below runs just when this
            // was left out.
            SetValue(FxMorphValue, strip, *morph, 0, kWriteForce, true);
            reapplied = true;
        }
    }
    if (!reapplied) Deliver();
    modified_ = true;
    return S_OK;
}

// --- observers and delivery ----------------------------------------------------------------------

HRESULT Quorvel::AdviseValueObserver(uint16_t element, uint16_t channel, IMemObserver* observer) {
    if (!observer) return E_POINTER;
    std::lock_guard hold(lock_);
    try {
        observers_[Key(element, channel)].push_back(observer);
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    // Comes after the push, so that a failed one leaves no reference to give back.
    observer->AddRef();
    return S_OK;
}

HRESULT Quorvel::UnadviseValueObserver(uint16_t element, uint16_t channel,
                                       IMemObserver* observer) {
    if (!observer) return E_POINTER;
    std::lock_guard hold(lock_);
    const auto it = observers_.find(Key(element, channel));
    if (it == observers_.end()) return E_FAIL;
    auto& list = it->second;
    // Takes off one registration, even if the observer was added twice. An observer missing from
    // an existing list still gives S_OK, and an emptied list stays in the map.
    if (const auto at = std::find(list.begin(), list.end(), observer); at != list.end()) {
        list.erase(at);
        observer->Release();
    }
    return S_OK;
}

// Needs the lock and a model. Answers whether an observer was told, which the value and effect
// writes take as the sign to set modified_.
bool Quorvel::Deliver() {
    const uint32_t categories = model_->TakeCategories();
    if (categories == 0) return false;
    struct Pending {
        uint16_t element;
        uint16_t channel;
    };
    // Collected in full before the first Tell, because observers may write from within Notify and
    // so change what is pending.
    std::vector<Pending> pending;
    for (const ElementDescriptor& d : ElementMap()) {
        if (!(d.category & categories)) continue;
        for (uint16_t ch = 0; ch < d.instances(); ++ch) {
            if (!model_->TakePending(d.element, ch)) continue;
            pending.push_back({d.element, ch});
            // The reverb time's text depends on the room size.
            if (d.element == FxSorvoRoomSize) pending.push_back({FxRevTime, ch});
        }
    }
    bool told = false;
    // Tell stands on the left so that it runs for each entry; the other way round the first
    // success would end the telling.
    for (const Pending& p : pending) told = Tell(p.element, p.channel) || told;
    return told;
}

bool Quorvel::Tell(uint16_t element, uint16_t channel) {
    const auto it = observers_.find(Key(element, channel));
    if (it == observers_.end() || it->second.empty()) return false;
    // A snapshot with references: an observer may unadvise while it is told.
    const std::vector<IMemObserver*> list = it->second;
    for (IMemObserver* o : list) o->AddRef();
    int32_t value = 0;
    std::u16string text;
    if (element == MorphSystemName) {
        // The strip's name: its bytes up to the first zero.
        std::string name;
        for (uint16_t i = 0; i < 256; ++i) {
            const auto c = model_->Read(element, channel, i);
            if (!c || *c == 0) break;
            name.push_back(char(uint8_t(*c)));
        }
        text = xhplat::Cp1252ToUtf16(name);
    } else {
        value = model_->Read(element, channel).value_or(0);
        if (auto t = ValueText(model_->image(), element, value)) text = std::move(*t);
    }
    // The text lives just as long as this method runs; an observer must copy what it wants to
    // keep.
    for (IMemObserver* o : list) o->Notify(element, channel, value, text.c_str());
    for (IMemObserver* o : list) o->Release();
    return true;
}

// --- flags and connection -------------------------------------------------------------------------

HRESULT Quorvel::IsModified() {
    std::lock_guard hold(lock_);
    // Both answers are success codes, so callers have to compare with S_OK.
    return modified_ ? S_OK : S_FALSE;
}

HRESULT Quorvel::ClearModified() {
    std::lock_guard hold(lock_);
    modified_ = false;
    return S_OK;
}

HRESULT Quorvel::Connect() {
    ModelService* s = service_.load();
    if (!s) return E_FAIL;
    const HRESULT hr = s->Connect();
    if (hr == S_OK) connected_ = true;
    return hr;
}

HRESULT Quorvel::Disconnect() {
    ModelService* s = service_.load();
    if (!s) return E_FAIL;
    const HRESULT hr = s->Disconnect();
    connected_ = false;
    return hr;
}

HRESULT Quorvel::IsConnected() { return connected_ ? S_OK : S_FALSE; }

// --- effects --------------------------------------------------------------------------------------

HRESULT Quorvel::InsertEffect(uint32_t type, uint32_t channel, uint8_t position) {
    std::lock_guard hold(lock_);
    if (!model_ || type > 1 || position > 1 || channel > 0xFFFF) return E_FAIL;
    if (model_->InsertEffect(EffectType(type), uint16_t(channel), InsertPoint(position)) !=
        EffectResult::Ok)
        return E_FAIL;
    // The frame encoder reads the type from value and the position from flags. Type 1 on channel 3
    // at position 0 goes out as 08 01 01 00 00 03 00 behind the class byte.
    const ParamChangeRecord r{0, uint16_t(channel), int32_t(type), position};
    // Queued before Deliver, so that it goes ahead of commands that observers cause.
    Queue(kCmdEffectInsert, &r, sizeof r, false);
    if (Deliver()) modified_ = true;
    return S_OK;
}

HRESULT Quorvel::RemoveEffect(uint32_t type, uint32_t channel) {
    std::lock_guard hold(lock_);
    if (!model_ || type > 1 || channel > 0xFFFF) return E_FAIL;
    if (model_->RemoveEffect(EffectType(type), uint16_t(channel)) != EffectResult::Ok) return E_FAIL;
    const ParamChangeRecord r{0, uint16_t(channel), int32_t(type), 0};
    Queue(kCmdEffectRemove, &r, sizeof r, false);
    if (Deliver()) modified_ = true;
    return S_OK;
}

HRESULT Quorvel::CheckEffectResources(uint32_t type, uint32_t channel) {
    std::lock_guard hold(lock_);
    if (!model_) return E_FAIL;
    // Out-of-range input is an answer and not an error: 1 is a success code, while a missing model
    // gives E_FAIL.
    if (type > 1 || channel > 0xFFFF) return 1;
    return HRESULT(ResourceAnswer(model_->CheckEffect(EffectType(type), uint16_t(channel))));
}

// --- device frames ------------------------------------------------------------------------------

bool Quorvel::DeviceSink::ApplyValue(uint16_t element, uint16_t channel, int32_t value,
                                     uint16_t index, uint32_t flags) {
    // send is false: the value came from the device and must not go back to it.
    return o_.SetValue(element, channel, value, index, flags, false) == S_OK;
}

bool Quorvel::DeviceSink::ApplyScene(const uint8_t* data, uint32_t length) {
    return o_.SetCurrentScene(data, length, 0) == S_OK;
}

bool Quorvel::DeviceSink::ApplyAll(const uint8_t* data, uint32_t length) {
    return o_.LoadAll(data, length) == S_OK;
}

void Quorvel::DeviceSink::ClearModified() { o_.ClearModified(); }

// Marks this thread as inside a step, which Release checks. Each call needs its EndStep on the
// same thread.
void Quorvel::DeviceSink::BeginStep() { tlsStepOf = &o_; }

void Quorvel::DeviceSink::EndStep() {
    tlsStepOf = nullptr;
    // The sink goes with the object it belongs to, so nothing may touch either after this.
    if (o_.releasedInStep_) delete &o_;
}

}  // namespace xh::quorvel
