// The fake device memory service: IXHQuorvel and IModelService over the device memory model,
// with no device behind it. Writes are told to the value observers on the writer's thread;
// device changes, meters and status are injected by tests on their own threads. Every write,
// request, command and effect call is logged.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quorvel/chunks.h"
#include "quorvel/element_map.h"
#include "quorvel/memory_model.h"
#include "quorvel/value_text.h"
#include "server_support.h"
#include "xhfakes/fakes.h"

namespace xh::fakes {
namespace {

using client::IMemObserver;
using client::IMeterObserver;
using client::IModelService;
using client::IStatusObserver;
using client::IXHQuorvel;
using client::MemoryRecord;
using client::ValueRecord;
namespace q = xh::quorvel;

constexpr CLSID kClsidQuorvel = xhplat::ToGuid(ids::kClsidQuorvel);

class FakeQuorvel;

// Live objects of the module, for the hub.
std::mutex gInstancesMutex;
// Raw pointers without a reference: an object enters in its constructor and leaves in its
// destructor. An entry can therefore belong to an object whose count has already reached zero, and
// GetInstance has to take its reference with TryAddRef.
std::vector<FakeQuorvel*> gInstances;
// Start values copied by each new object under gInstancesMutex; changing them leaves existing
// objects as they are.
bool gDefaultPresent = true;
uint32_t gDefaultRate = 48000;

// Puts a blank before each number, so the result is appended straight to a word: "SetValue" +
// Join({4, 0, 3}) gives "SetValue 4 0 3". A bool becomes 0 or 1.
std::string Join(std::initializer_list<long long> values) {
    std::string s;
    for (long long v : values) s += " " + std::to_string(v);
    return s;
}

// One object with three faces that share a single reference count: IXHQuorvel itself, the model
// service in service_ and the test script in control_. Client calls change the model under mutex_,
// and Deliver then tells the value observers before the call returns. Meter and status observers
// sit in separate lists under listMutex_.
class FakeQuorvel final : public IXHQuorvel, public RefCounted {
public:
    // Takes the defaults and joins the list under one lock, so the hub cannot change the defaults
    // between the two steps.
    FakeQuorvel() {
        std::lock_guard lock(gInstancesMutex);
        present_ = gDefaultPresent;
        rate_ = gDefaultRate;
        gInstances.push_back(this);
    }
    // Leaves the hub's list first, then drops the references that value observers still registered
    // hold. Meter and status observers were stored without a reference, so there is nothing to
    // release for them.
    ~FakeQuorvel() override {
        {
            std::lock_guard lock(gInstancesMutex);
            gInstances.erase(std::find(gInstances.begin(), gInstances.end(), this));
        }
        for (auto& [key, list] : observers_)
            for (IMemObserver* o : list) o->Release();
    }

    // --- IUnknown ---
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // IUnknown is answered with the IXHQuorvel face whichever face was asked, since the other
        // two forward here. COM identity comparisons depend on that one pointer.
        if (iid == IID_IUnknown || iid == client::kIID_IXHQuorvel) {
            *object = static_cast<IXHQuorvel*>(this);
        } else if (iid == client::kIID_IModelService) {
            // The model service can be had only after Initialize; before that the answer is the
            // same as for an unknown interface.
            std::lock_guard lock(mutex_);
            if (!model_) return E_NOINTERFACE;
            *object = &service_;
        } else if (iid == kIID_IFakeDeviceMemory) {
            *object = &control_;
        } else {
            return E_NOINTERFACE;
        }
        // Counts on the whole object, whichever face was handed out.
        AddRef();
        return S_OK;
    }
    ULONG XH_COMCALL AddRef() override { return AddRefImpl(); }
    ULONG XH_COMCALL Release() override { return ReleaseImpl(); }

    // --- IXHQuorvel ---
    HRESULT XH_COMCALL Initialize() override {
        std::lock_guard lock(mutex_);
        // A second Initialize keeps the existing model with its values and pending changes.
        if (!model_) model_ = std::make_unique<q::MemoryModel>();
        return S_OK;
    }
    HRESULT XH_COMCALL GetValue(uint16_t element, uint16_t channel, int32_t* value,
                                uint32_t index) override {
        std::lock_guard lock(mutex_);
        // Logged ahead of the checks, so failed reads show up in the log too.
        if (logReads_) Log("GetValue" + Join({element, channel}));
        if (!model_ || !value || element >= q::kElementCount) return E_FAIL;
        // A value set by AnswerRead wins over the model and is returned unclamped, but only for
        // index 0; other indexes of an array element still come from the model.
        if (auto a = answers_.find(Key(element, channel)); a != answers_.end() && index == 0) {
            *value = a->second;
            return S_OK;
        }
        const auto v = model_->Read(element, channel, uint16_t(index));
        if (!v) return E_FAIL;
        *value = *v;
        return S_OK;
    }
    HRESULT XH_COMCALL SetValue(uint16_t element, uint16_t channel, int32_t value,
                                uint32_t index, uint32_t flags, bool send) override {
        std::lock_guard lock(mutex_);
        if (!model_ || element >= q::kElementCount) return E_FAIL;
        // Logged before the write, so a write that the model refuses still leaves a line. `send`
        // is only recorded here and does not alter the write.
        Log("SetValue" + Join({element, channel, value, flags, send}));
        return Write(element, channel, value, index, flags);
    }
    HRESULT XH_COMCALL GetElementInfo(uint16_t element, int32_t* minimum, int32_t* maximum,
                                      int32_t* isSigned) override {
        // Reads only the element map, so it needs neither the lock nor an initialised model.
        const q::ElementDescriptor* d = q::FindElement(element);
        if (!d) return E_FAIL;
        if (!minimum || !maximum || !isSigned) return E_POINTER;
        *minimum = d->minimum;
        *maximum = d->maximum;
        *isSigned = d->isSigned() ? 1 : 0;
        return S_OK;
    }
    HRESULT XH_COMCALL GetInitialValue(uint16_t element, uint16_t channel, int32_t* value,
                                       int32_t* isSigned) override {
        std::lock_guard lock(mutex_);
        const q::ElementDescriptor* d = q::FindElement(element);
        if (!d) return E_FAIL;
        if (!value || !isSigned) return E_POINTER;
        *value = d->defaultValue;
        *isSigned = d->isSigned() ? 1 : 0;
        // Before Initialize there is no current state to take into account, so the element map's
        // default stands.
        if (!model_) return S_OK;
        // For two groups of elements the initial value depends on the current state. Both are
        // worked out on a scratch model, which leaves the real one and its pending notifications
        // alone.
        if (IsMorphable(element)) {
            // The strip's parameters at its current morph position.
            const auto scratch = MorphReapplied(channel);
            if (const auto v = scratch.Read(element, channel)) *value = *v;
        } else if (element >= q::FxRevTime && element <= q::FxRevLowFreq) {
            // The defaults of the current reverb type.
            q::MemoryModel scratch;
            // Only the current reverb type is carried into a fresh model, so edits made to the
            // other reverb parameters do not show in the answer.
            const auto type = model_->Read(q::FxRevType, 0);
            scratch.Write(q::FxRevType, 0, type.value_or(0), q::kWriteClamp | q::kWriteForce,
                          q::kScratchWrite);
            if (const auto v = scratch.Read(element, 0)) *value = *v;
        }
        return S_OK;
    }
    HRESULT XH_COMCALL GetValueText(uint16_t element, uint16_t channel, int32_t value,
                                    char16_t** text) override {
        std::lock_guard lock(mutex_);
        (void)channel;
        if (!text) return E_POINTER;
        if (element >= q::kElementCount) return E_FAIL;
        // The text can depend on other values in the image, as the reverb time's does on the room
        // size, so the current image is used, or the start-up image before Initialize.
        const q::DeviceMemoryImage image = model_ ? model_->image() : q::MakeStartupImage();
        const auto s = q::ValueText(image, element, value);
        if (!s) return E_FAIL;
        *text = NewText(*s);
        // The text is a block of its own from the task allocator; the object keeps no pointer to
        // it, so the caller has to free it.
        return *text ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT XH_COMCALL ParseValueText(uint16_t element, uint16_t channel, const char16_t* text,
                                      int32_t* value) override {
        std::lock_guard lock(mutex_);
        (void)channel;
        if (!value) return E_POINTER;
        // A missing text counts as text that cannot be parsed (E_FAIL), while a missing result
        // pointer is E_POINTER.
        if (element >= q::kElementCount || !text) return E_FAIL;
        const q::DeviceMemoryImage image = model_ ? model_->image() : q::MakeStartupImage();
        const auto parsed = q::ParseValueText(image, element, text);
        if (!parsed.ok) return E_FAIL;
        *value = parsed.value;
        return S_OK;
    }
    HRESULT XH_COMCALL GetCurrentScene(void** buffer, uint32_t* size, bool withoutMaster) override {
        // Both variants carry the same chunk name; only the list of elements written differs.
        return GetChunk(buffer, size, withoutMaster ? q::SceneListWithoutMaster() : q::SceneList(),
                        q::kCurrentSceneChunk);
    }
    HRESULT XH_COMCALL SetCurrentScene(const void* buffer, uint32_t size, uint32_t sendMode) override {
        std::lock_guard lock(mutex_);
        if (!model_ || !buffer) return E_FAIL;
        const auto status = q::LoadMemoryChunk(
            *model_, {static_cast<const uint8_t*>(buffer), size}, q::kCurrentSceneChunk);
        if (status != q::ChunkStatus::Ok) return E_FAIL;
        // Only a whole, valid scene goes to the device.
        Log("SetCurrentScene" + Join({size, sendMode}));
        // Observers hear about the new scene before the flag is cleared. In this order a freshly
        // loaded scene counts as unmodified even when an observer writes a value while it is told.
        Deliver();
        model_->ClearModified();
        return S_OK;
    }
    HRESULT XH_COMCALL GetMorphingTable(void** buffer, uint32_t* size) override {
        return GetChunk(buffer, size, q::MorphingTableList(), q::kMorphingTableChunk);
    }
    HRESULT XH_COMCALL SetMorphingTable(const MemoryRecord* records) override {
        std::lock_guard lock(mutex_);
        if (!model_) return E_FAIL;
        if (!records) return E_POINTER;
        // All or nothing: a failing record leaves the image as it was.
        q::MemoryModel trial = *model_;
        size_t n = 0;
        // The list has no count: it runs up to a record whose element is kMemoryRecordEnd, and
        // without one the loop would not stop. The value of that end record is read further down.
        for (; records[n].element != client::kMemoryRecordEnd; ++n) {
            const MemoryRecord& r = records[n];
            // Unknown elements are passed over instead of failing the table, yet they still count
            // in n and so in the logged number.
            if (r.element >= q::kElementCount) continue;
            if (trial.Write(r.element, r.channel, r.value, q::kWriteClamp, q::kClientWrite,
                            r.index) != q::WriteStatus::Ok)
                return E_FAIL;
        }
        *model_ = trial;
        Log("SetMorphingTable" + Join({static_cast<long long>(n)}));
        // The end record's value picks the follow-up. Non-zero, or an empty table, only delivers
        // what is pending. Zero writes the current morph value of the first record's strip again
        // with force, so the strip follows the new table; that write delivers the pending changes
        // as well. Strips named only in later records are not re-applied.
        if (records[n].value != 0 || n == 0) {
            Deliver();
        } else {
            const auto morph = model_->Read(q::FxMorphValue, records[0].channel);
            Log("SetValue" + Join({q::FxMorphValue, records[0].channel, morph.value_or(0),
                                   q::kWriteForce, 1}));
            Write(q::FxMorphValue, records[0].channel, morph.value_or(0), 0, q::kWriteForce);
        }
        // Write and Deliver would leave the flag depending on whether an observer listened; an
        // accepted table sets it in either case.
        SetModified(true);
        return S_OK;
    }
    HRESULT XH_COMCALL Reserved(uint32_t, uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT XH_COMCALL AdviseValueObserver(uint16_t element, uint16_t channel,
                                           IMemObserver* observer) override {
        if (!observer) return E_POINTER;
        std::lock_guard lock(mutex_);
        // The list holds a reference until the observer is unadvised or this object dies.
        // Duplicates are kept: an observer advised twice at one address is told twice and has to
        // be unadvised twice.
        observer->AddRef();
        observers_[Key(element, channel)].push_back(observer);
        return S_OK;
    }
    HRESULT XH_COMCALL UnadviseValueObserver(uint16_t element, uint16_t channel,
                                             IMemObserver* observer) override {
        if (!observer) return E_POINTER;
        std::lock_guard lock(mutex_);
        auto it = observers_.find(Key(element, channel));
        // Fails only for an address that was never advised. Emptied lists stay in the map, so
        // unadvising an observer that is not in a known list returns S_OK.
        if (it == observers_.end()) return E_FAIL;
        auto& list = it->second;
        if (auto at = std::find(list.begin(), list.end(), observer); at != list.end()) {
            list.erase(at);
            observer->Release();
        }
        return S_OK;
    }
    HRESULT XH_COMCALL IsModified() override {
        std::lock_guard lock(mutex_);
        return model_ && model_->modified() ? S_OK : S_FALSE;
    }
    HRESULT XH_COMCALL IsChannelModified(uint16_t channel) override {
        std::lock_guard lock(mutex_);
        if (!model_) return E_FAIL;
        // Ignores the modified flag: the strip counts as changed when one of its morphable
        // parameters differs from what its current morph value would set. The first difference
        // answers S_OK.
        const auto scratch = MorphReapplied(channel);
        for (uint16_t e : q::kMorphableStripElements)
            if (scratch.Read(e, channel) != model_->Read(e, channel)) return S_OK;
        return S_FALSE;
    }
    HRESULT XH_COMCALL Connect() override {
        std::lock_guard lock(mutex_);
        // Needs both a model and a present device, so a test can make connecting fail with
        // SetDevicePresent(false).
        if (!model_ || !present_) return E_FAIL;
        connected_ = true;
        Log("Connect");
        return S_OK;
    }
    HRESULT XH_COMCALL Disconnect() override {
        std::lock_guard lock(mutex_);
        if (!model_) return E_FAIL;
        // Ends only the connection; the model's values and the observers stay.
        connected_ = false;
        Log("Disconnect");
        return S_OK;
    }
    HRESULT XH_COMCALL IsConnected() override {
        std::lock_guard lock(mutex_);
        return connected_ ? S_OK : S_FALSE;
    }
    HRESULT XH_COMCALL ClearModified() override {
        std::lock_guard lock(mutex_);
        if (model_) model_->ClearModified();
        return S_OK;
    }
    HRESULT XH_COMCALL LoadAll(const void* buffer, uint32_t size) override {
        std::lock_guard lock(mutex_);
        if (!model_ || !buffer) return E_FAIL;
        if (q::LoadMemoryChunk(*model_, {static_cast<const uint8_t*>(buffer), size},
                               q::kAllChunk) != q::ChunkStatus::Ok)
            return E_FAIL;
        // Same order as in SetCurrentScene: tell the observers first, then clear the flag, so that
        // the loaded memory counts as unmodified.
        Deliver();
        model_->ClearModified();
        return S_OK;
    }
    HRESULT XH_COMCALL WriteValueAllChannels(uint16_t element, int32_t value, bool send) override {
        // The all-channels marker travels as an ordinary channel number, so the log gets one line
        // with that marker instead of one line per channel.
        return WriteValue(element, q::kAllChannels, value, send);
    }
    HRESULT XH_COMCALL WriteValue(uint16_t element, uint16_t channel, int32_t value,
                                  bool send) override {
        std::lock_guard lock(mutex_);
        if (!model_ || element >= q::kElementCount) return E_FAIL;
        Log("WriteValue" + Join({element, channel, value, send}));
        // Goes to the model directly instead of through the private Write. Two things differ: a
        // value set by AnswerRead stays in force, and the modified flag is handled by
        // NoteSceneWrite instead of NoteSceneChange.
        const auto status = model_->Write(element, channel, value, q::kWriteClamp, q::kClientWrite);
        const bool told = Deliver();
        model_->NoteSceneWrite(element, told);
        return status == q::WriteStatus::Ok ? S_OK : E_FAIL;
    }
    HRESULT XH_COMCALL GetCurrentSceneEx(void** buffer, uint32_t* size, uint32_t) override {
        return GetChunk(buffer, size, q::ReducedSceneList(), q::kCurrentSceneChunk);
    }
    HRESULT XH_COMCALL GetDefaultValue(uint16_t element, uint16_t channel, int32_t* value,
                                       uint32_t index) override {
        std::lock_guard lock(mutex_);
        if (!model_ || !value || element >= q::kElementCount) return E_FAIL;
        // Reads the fixed start-up image, so client writes never change the answer, although a
        // model must exist for the call to succeed.
        const auto v = q::ReadValue(defaults_, element, channel, uint16_t(index));
        if (!v) return E_FAIL;
        *value = *v;
        return S_OK;
    }
    HRESULT XH_COMCALL SetValues(const ValueRecord* records, uint16_t count) override {
        if (!records) return E_POINTER;
        std::lock_guard lock(mutex_);
        // Without a model the batch is dropped and reported as S_OK, unlike SetValue, which fails.
        if (!model_) return S_OK;
        for (uint16_t i = 0; i < count; ++i) {
            const ValueRecord& r = records[i];
            if (r.element >= q::kElementCount) continue;
            // Each record is written and delivered by itself. A refused one leaves no log line and
            // does not stop the rest, and the call still returns S_OK, so the log is where a test
            // sees which records were taken.
            if (Write(r.element, r.channel, r.value, 0, r.flags) == S_OK)
                Log("SetValue" + Join({r.element, r.channel, r.value, r.flags, 1}));
        }
        return S_OK;
    }
    HRESULT XH_COMCALL SetValueAndSend(uint16_t element, uint16_t channel, int32_t value,
                                       uint32_t index, uint32_t flags) override {
        std::lock_guard lock(mutex_);
        if (!model_ || element >= q::kElementCount) return E_FAIL;
        // Write comes before the log line here, the reverse of SetValue: a refused write leaves no
        // line, and lines caused by observers during delivery come ahead of this one.
        if (Write(element, channel, value, index, flags) != S_OK) return E_FAIL;
        Log("SetValue" + Join({element, channel, value, flags, 1}));
        return S_OK;
    }
    HRESULT XH_COMCALL InsertEffect(uint32_t type, uint32_t channel, uint8_t position) override {
        std::lock_guard lock(mutex_);
        // Checked before the casts to the enums below; arguments out of range fail without a log
        // line.
        if (!model_ || type > 1 || position > 1) return E_FAIL;
        const auto result = model_->InsertEffect(q::EffectType(type), uint16_t(channel),
                                                 q::InsertPoint(position));
        // The last number is the outcome: "InsertEffect 0 2 1 1" is type 0 on channel 2 at
        // position 1, accepted, and a final 0 means refused.
        Log("InsertEffect" + Join({type, channel, position, result == q::EffectResult::Ok}));
        if (result != q::EffectResult::Ok) return E_FAIL;
        // The flag takes exactly Deliver's result, so it is cleared when no observer was listening
        // for the changed elements.
        SetModified(Deliver());
        return S_OK;
    }
    HRESULT XH_COMCALL RemoveEffect(uint32_t type, uint32_t channel) override {
        std::lock_guard lock(mutex_);
        if (!model_ || type > 1) return E_FAIL;
        const auto result = model_->RemoveEffect(q::EffectType(type), uint16_t(channel));
        // Logged for refused removals too, with the outcome as the last number, as for
        // InsertEffect.
        Log("RemoveEffect" + Join({type, channel, result == q::EffectResult::Ok}));
        if (result != q::EffectResult::Ok) return E_FAIL;
        SetModified(Deliver());
        return S_OK;
    }
    HRESULT XH_COMCALL CheckEffectResources(uint32_t type, uint32_t channel) override {
        std::lock_guard lock(mutex_);
        if (!model_) return E_FAIL;
        // An unknown type gets the plain number 1, not a failure code. As an HRESULT that counts
        // as success, so callers have to compare the value instead of testing for failure.
        if (type > 1) return 1;
        return HRESULT(q::ResourceAnswer(model_->CheckEffect(q::EffectType(type), uint16_t(channel))));
    }

private:
    // The model service face: same object, same count.
    class Service final : public IModelService {
    public:
        // A plain reference to the owner is enough: this face is a member of it and cannot outlive
        // it.
        explicit Service(FakeQuorvel& o) : o_(o) {}
        HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
            return o_.QueryInterface(iid, object);
        }
        ULONG XH_COMCALL AddRef() override { return o_.AddRef(); }
        ULONG XH_COMCALL Release() override { return o_.Release(); }
        HRESULT XH_COMCALL AddMeterObserver(IMeterObserver* observer) override {
            std::lock_guard lock(o_.listMutex_);
            // Stored without a reference, so the observer has to be removed before it is
            // destroyed.
            o_.meters_.push_back(observer);
            return S_OK;
        }
        HRESULT XH_COMCALL RemoveMeterObserver(IMeterObserver* observer) override {
            std::lock_guard lock(o_.listMutex_);
            // Removes every entry of this observer, so one removal undoes repeated adds; value
            // observers are removed one entry at a time.
            std::erase(o_.meters_, observer);
            return S_OK;
        }
        // The two switch calls differ only in the logged word; neither number is 1, so the
        // modified flag stays as it is.
        HRESULT XH_COMCALL SendControlSwitchOff() override { return Request(5, 0, "SwitchOff"); }
        HRESULT XH_COMCALL SendControlSwitchOn() override { return Request(4, 0, "SwitchOn"); }
        // Only the command and the length are recorded; the data bytes are not looked at.
        HRESULT XH_COMCALL SendRequest(uint32_t command, const void*, uint32_t length) override {
            return Request(command, length, "SendRequest" + Join({command, length}));
        }
        HRESULT XH_COMCALL AddStatusObserver(IStatusObserver* observer) override {
            std::lock_guard lock(o_.listMutex_);
            o_.statuses_.push_back(observer);
            return S_OK;
        }
        HRESULT XH_COMCALL RemoveStatusObserver(IStatusObserver* observer) override {
            std::lock_guard lock(o_.listMutex_);
            std::erase(o_.statuses_, observer);
            return S_OK;
        }
        HRESULT XH_COMCALL Connect() override { return o_.Connect(); }
        HRESULT XH_COMCALL Disconnect() override { return o_.Disconnect(); }
        HRESULT XH_COMCALL GetSampleRate(uint32_t* rate) override {
            if (!rate) return E_POINTER;
            std::lock_guard lock(o_.mutex_);
            // The rate is available only while connected, even if the device is present.
            if (!o_.connected_) return E_FAIL;
            *rate = o_.rate_;
            return S_OK;
        }
        HRESULT XH_COMCALL IsDevicePresent() override {
            std::lock_guard lock(o_.mutex_);
            return o_.present_ ? S_OK : S_FALSE;
        }
        void XH_COMCALL ReservedDestructorSlot() override {}
        HRESULT XH_COMCALL SendCommand(uint32_t command, const void*, uint32_t length,
                                       uint32_t hold) override {
            return Request(command, length, "SendCommand" + Join({command, length, hold}));
        }

    private:
        // Requests need a device connection; a store request clears the modified flag.
        HRESULT Request(uint32_t command, uint32_t, const std::string& line) {
            std::lock_guard lock(o_.mutex_);
            // A refused request returns before the log, so the log holds only requests made while
            // connected.
            if (!o_.connected_) return E_FAIL;
            o_.Log(line);
            if (command == 1 && o_.model_) o_.model_->ClearModified();
            return S_OK;
        }
        FakeQuorvel& o_;
    };

    // The tests' face of the same object, reached by querying its IXHQuorvel. Its calls act on the
    // owner's state under the owner's locks.
    class Control final : public IFakeDeviceMemory {
    public:
        explicit Control(FakeQuorvel& o) : o_(o) {}
        HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
            return o_.QueryInterface(iid, object);
        }
        ULONG XH_COMCALL AddRef() override { return o_.AddRef(); }
        ULONG XH_COMCALL Release() override { return o_.Release(); }
        HRESULT XH_COMCALL InjectChange(uint16_t element, uint16_t channel, int32_t value) override {
            std::lock_guard lock(o_.mutex_);
            if (!o_.model_ || element >= q::kElementCount) return E_FAIL;
            // Ends a value set by AnswerRead, so the next read shows the injected one.
            o_.answers_.erase(Key(element, channel));
            // Entered as a load write instead of a client write and not logged, so the log keeps
            // to what the code under test did. Observers are told just as for a client write.
            const auto status = o_.model_->Write(element, channel, value, q::kWriteClamp,
                                                 q::kLoadWrite);
            const bool told = o_.Deliver();
            o_.model_->NoteSceneChange(element, told);
            return status == q::WriteStatus::Ok ? S_OK : E_FAIL;
        }
        HRESULT XH_COMCALL InjectMeters(const uint32_t* values, uint32_t count) override {
            std::lock_guard lock(o_.listMutex_);
            // Null entries are skipped here because adding an observer does not check the pointer.
            for (IMeterObserver* m : o_.meters_)
                if (m) m->Notify(values, count);
            return S_OK;
        }
        HRESULT XH_COMCALL InjectStatus(uint32_t code, void* data, uint32_t value) override {
            if (code > 3) return E_INVALIDARG;
            // The object's own state changes before anyone is told, so an observer that asks for
            // the rate or the presence from its callback gets the new value. Each lock ends with
            // its block, so mutex_ is not held by this call while status observers run.
            if (code == client::kStatusSampleRate) {
                std::lock_guard lock(o_.mutex_);
                o_.rate_ = value;
            } else if (code == client::kStatusPresence) {
                std::lock_guard lock(o_.mutex_);
                o_.present_ = value != 0;
            }
            std::lock_guard lock(o_.listMutex_);
            for (IStatusObserver* s : o_.statuses_)
                if (s) s->Notify(code, data, value);
            return S_OK;
        }
        void XH_COMCALL SetDevicePresent(bool present) override {
            std::lock_guard lock(o_.mutex_);
            // Changes the state silently; InjectStatus is the way to change it and tell the
            // observers. An existing connection stays marked as connected.
            o_.present_ = present;
        }
        void XH_COMCALL SetSampleRate(uint32_t hz) override {
            std::lock_guard lock(o_.mutex_);
            o_.rate_ = hz;
        }
        uint32_t XH_COMCALL LogCount() override {
            // The log has a lock of its own, so a test can read it while another thread is inside
            // a call that holds the object lock.
            std::lock_guard lock(o_.logMutex_);
            return uint32_t(o_.log_.size());
        }
        HRESULT XH_COMCALL LogLine(uint32_t index, char* buffer, uint32_t size) override {
            std::lock_guard lock(o_.logMutex_);
            if (index >= o_.log_.size()) return E_INVALIDARG;
            return CopyText(o_.log_[index], buffer, size);
        }
        void XH_COMCALL ClearLog() override {
            std::lock_guard lock(o_.logMutex_);
            o_.log_.clear();
        }
        void XH_COMCALL LogReads(bool on) override {
            std::lock_guard lock(o_.mutex_);
            o_.logReads_ = on;
        }
        void XH_COMCALL AnswerRead(uint16_t element, uint16_t channel, int32_t value) override {
            std::lock_guard lock(o_.mutex_);
            // Neither model nor range is checked, so an answer can be set before Initialize and
            // can lie outside the element's range. A second call for the same address replaces the
            // first.
            o_.answers_[Key(element, channel)] = value;
        }

    private:
        FakeQuorvel& o_;
    };

    // Packs the address into one number, channel in the upper 16 bits: element 4 on channel 2
    // gives 0x00020004. Observers and scripted answers share this key.
    static uint32_t Key(uint16_t element, uint16_t channel) {
        return (uint32_t(channel) << 16) | element;
    }
    static bool IsMorphable(uint16_t element) {
        return std::find(q::kMorphableStripElements.begin(), q::kMorphableStripElements.end(),
                         element) != q::kMorphableStripElements.end();
    }
    static char16_t* NewText(const std::u16string& s) {
        // Room for the terminating zero is included here and in the copy below, since c_str()
        // supplies it.
        auto* t = static_cast<char16_t*>(xhplat::TaskMemAlloc((s.size() + 1) * sizeof(char16_t)));
        if (!t) return nullptr;
        std::memcpy(t, s.c_str(), (s.size() + 1) * sizeof(char16_t));
        return t;
    }

    void Log(std::string line) {
        std::lock_guard lock(logMutex_);
        log_.push_back(std::move(line));
    }

    // A copy of the image whose strip `channel` has its morph value applied again.
    q::MemoryModel MorphReapplied(uint16_t channel) const {
        // Works on a full copy, so trying out the morph neither changes the real strip nor marks
        // anything for delivery. The model must exist, which each caller checks first.
        q::MemoryModel scratch = *model_;
        const auto morph = scratch.Read(q::FxMorphValue, channel);
        scratch.Write(q::FxMorphValue, channel, morph.value_or(0), q::kWriteClamp | q::kWriteForce,
                      q::kScratchWrite);
        return scratch;
    }

    // Sets or clears the modified flag whatever was written (the morph value is a scene element).
    void SetModified(bool on) {
        model_->ClearModified();
        model_->NoteSceneChange(q::FxMorphValue, on);
    }

    // A client write under the lock: clamp always added, then delivery; the modified flag is
    // set when an observer of a scene element was told.
    HRESULT Write(uint16_t element, uint16_t channel, int32_t value, uint32_t index, uint32_t flags) {
        // Happens before the write, so a scripted answer ends even when the model then refuses the
        // value.
        answers_.erase(Key(element, channel));
        const q::ElementDescriptor* d = q::FindElement(element);
        // Only array elements use the index; for others it is ignored and slot 0 is written.
        const uint16_t at = d && d->isArray() ? uint16_t(index) : 0;
        const auto status = model_->Write(element, channel, value, flags | q::kWriteClamp,
                                          q::kClientWrite, at);
        // Delivers everything pending, not just this element, because one write can change others,
        // as a morph value does with its strip. `told` is therefore true if an observer of any of
        // them was reached.
        const bool told = Deliver();
        model_->NoteSceneChange(element, told);
        return status == q::WriteStatus::Ok ? S_OK : E_FAIL;
    }

    struct Pending {
        uint16_t element;
        uint16_t channel;
    };

    // Tells the observers of every pending instance, in element and channel order, on the
    // calling thread. True when any observer was told.
    bool Deliver() {
        // A coarse filter: elements whose category bits are not among those taken are skipped
        // without asking for each of their instances.
        const uint32_t categories = model_->TakeCategories();
        // The whole list is collected before the first observer is told. An observer may write
        // from its callback, which runs a nested Deliver, and that must not disturb the walk over
        // the element map.
        std::vector<Pending> pending;
        for (const q::ElementDescriptor& d : q::ElementMap()) {
            if (!(d.category & categories)) continue;
            for (uint16_t ch = 0; ch < d.instances(); ++ch) {
                if (!model_->TakePending(d.element, ch)) continue;
                pending.push_back({d.element, ch});
                // The reverb time's text depends on the room size.
                if (d.element == q::FxSorvoRoomSize) pending.push_back({q::FxRevTime, ch});
            }
        }
        bool told = false;
        // Tell stands left of the || so that it runs for each entry; the other way round, delivery
        // would stop after the first observer reached.
        for (const Pending& p : pending) told = Tell(p.element, p.channel) || told;
        return told;
    }

    bool Tell(uint16_t element, uint16_t channel) {
        auto it = observers_.find(Key(element, channel));
        // An emptied list counts like a missing one: nobody is told, and the caller sees false.
        if (it == observers_.end() || it->second.empty()) return false;
        // A snapshot with references: an observer may unadvise while it is told.
        std::vector<IMemObserver*> list = it->second;
        for (IMemObserver* o : list) o->AddRef();
        // Read at the time of telling, so if an earlier observer changed the value in its
        // callback, the later ones get the newest value.
        int32_t value = model_->Read(element, channel).value_or(0);
        std::u16string text;
        // The name is an array with one character per index, ended by a zero or after 256 entries.
        // It has no single number, so observers get 0 with the text. The cast to uint8_t keeps
        // codes above 127 from being sign-extended: -28 becomes 0xE4, not 0xFFE4.
        if (element == q::MorphSystemName) {
            for (uint16_t i = 0; i < 256; ++i) {
                const auto c = model_->Read(element, channel, i);
                if (!c || *c == 0) break;
                text.push_back(char16_t(uint8_t(*c)));
            }
            value = 0;
        } else if (auto t = q::ValueText(model_->image(), element, value)) {
            text = *t;
        }
        // The text lives only until Tell returns, so an observer that needs it longer has to copy
        // it.
        for (IMemObserver* o : list) o->Notify(element, channel, value, text.c_str());
        // May drop the last reference of an observer that unadvised itself during the call, hence
        // only after all have been told.
        for (IMemObserver* o : list) o->Release();
        return true;
    }

    // Shared by the scene and morphing-table getters. On success the caller owns the block and
    // frees it with the task allocator; the missing model is reported before null pointers are.
    HRESULT GetChunk(void** buffer, uint32_t* size, q::ElementList list, std::string_view name) {
        std::lock_guard lock(mutex_);
        if (!model_) return E_FAIL;
        if (!buffer || !size) return E_POINTER;
        const std::vector<uint8_t> chunk = q::WriteMemoryChunk(list, model_->image(), name);
        void* out = xhplat::TaskMemAlloc(chunk.size());
        if (!out) {
            *size = 0;
            return E_OUTOFMEMORY;
        }
        std::memcpy(out, chunk.data(), chunk.size());
        *buffer = out;
        *size = uint32_t(chunk.size());
        return S_OK;
    }

    // Recursive because value observers are told with it held and may call back into this object
    // on the same thread.
    std::recursive_mutex mutex_;      // the object lock
    std::recursive_mutex listMutex_;  // meter and status lists
    // Innermost lock: nothing else is locked or called out to while it is held, so Log can be used
    // under the other two.
    std::mutex logMutex_;
    std::unique_ptr<q::MemoryModel> model_;
    const q::DeviceMemoryImage defaults_ = q::MakeStartupImage();
    // Keyed by Key(element, channel); each entry in a list holds one reference.
    std::map<uint32_t, std::vector<IMemObserver*>> observers_;
    std::vector<IMeterObserver*> meters_;
    std::vector<IStatusObserver*> statuses_;
    std::vector<std::string> log_;
    // Kept apart from present_: losing the device does not reset it, only Disconnect does.
    bool connected_ = false;
    bool present_ = true;
    bool logReads_ = false;
    std::map<uint32_t, int32_t> answers_;  // reads answered with a set value (AnswerRead)
    uint32_t rate_ = 48000;
    // Both faces get the owner while it is still being built, which works because their
    // constructors only store the reference.
    Service service_{*this};
    Control control_{*this};
};

// Holds no state of its own: each hub object works on the module's globals, so it does not matter
// how many are created.
class Hub final : public IFakeDeviceMemoryHub, public RefCounted {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != kIID_IFakeDeviceMemoryHub) return E_NOINTERFACE;
        *object = static_cast<IFakeDeviceMemoryHub*>(this);
        AddRef();
        return S_OK;
    }
    ULONG XH_COMCALL AddRef() override { return AddRefImpl(); }
    ULONG XH_COMCALL Release() override { return ReleaseImpl(); }
    uint32_t XH_COMCALL InstanceCount() override {
        std::lock_guard lock(gInstancesMutex);
        // Includes objects whose last reference is gone but whose destructor has not yet taken
        // them off the list.
        return uint32_t(gInstances.size());
    }
    HRESULT XH_COMCALL GetInstance(uint32_t index, IXHQuorvel** object) override {
        if (!object) return E_POINTER;
        std::lock_guard lock(gInstancesMutex);
        *object = nullptr;
        if (index >= gInstances.size()) return E_INVALIDARG;
        // The entry can be touched even then: the destructor needs gInstancesMutex to leave the
        // list, so it waits while this call holds the lock.
        if (!gInstances[index]->TryAddRef()) return E_FAIL;  // being destroyed
        *object = gInstances[index];
        return S_OK;
    }
    void XH_COMCALL SetDefaults(bool present, uint32_t sampleRate) override {
        std::lock_guard lock(gInstancesMutex);
        // Both defaults change under the lock that the constructor takes, so a new object never
        // gets one old and one new value.
        gDefaultPresent = present;
        gDefaultRate = sampleRate;
    }
};

StaticFactory gQuorvelFactory(&Create<FakeQuorvel>);
StaticFactory gHubFactory(&Create<Hub>);

// The module's classes, in registration order.
const ServedClass kClasses[] = {
    {kClsidQuorvel, &gQuorvelFactory, u"Quorvel"},
    {kCLSID_FakeDeviceMemoryHub, &gHubFactory, u"Fake device memory hub"},
};

}  // namespace
}  // namespace xh::fakes

XH_FAKE_SERVER_ENTRIES(xh::fakes::kClasses)
