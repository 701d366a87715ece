// A device memory proxy for the widget tests: every call goes on to a real device memory
// object, counting references and value observers on the way. A test's proxy derives from it
// and overrides only the calls it logs or answers itself.
#pragma once

#include "quorvel/client.h"

namespace xh::mixer::test {

// Calls arrive on the interface, go to real_ with their arguments unchanged, and bring its HRESULT
// back. Initialize is the exception, answering S_OK itself. References are counted on the proxy
// and reach the real object only when the constructor was told to pass them on. The count never
// deletes the proxy, so whoever created it must keep it alive while callers still hold it. real_
// is used without a null check and has to be set before the first forwarded call.
class ForwardingMemory : public client::IXHQuorvel {
public:
    // A reading straight from the real object; -9999 when it gives none.
    int32_t read(uint16_t element, uint16_t channel) {
        int32_t v = -9999;
        // Asks real_ directly, so a GetValue override in a derived proxy neither sees nor alters
        // this reading. The HRESULT is dropped; a failure shows only as v still holding -9999.
        real_->GetValue(element, channel, &v, 0);
        return v;
    }
    client::IXHQuorvel* real() const { return real_; }
    long refs() const { return refs_; }

    // The answer comes from the real object, and so does any reference taken with it: refs_ does
    // not move. Calls made through a pointer to the real object bypass the overrides and counters
    // here.
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** o) override { return real_->QueryInterface(iid, o); }
    ULONG XH_COMCALL AddRef() override {
        if (passRefs_) real_->AddRef();
        return ULONG(++refs_);
    }
    ULONG XH_COMCALL Release() override {
        if (passRefs_) real_->Release();
        // Reaching zero destroys nothing. The count is signed, so one release too many makes
        // refs() return -1.
        return ULONG(--refs_);
    }
    // The real object's owner initialises it.
    HRESULT XH_COMCALL Initialize() override { return S_OK; }
    HRESULT XH_COMCALL GetValue(uint16_t e, uint16_t c, int32_t* v, uint32_t i) override { return real_->GetValue(e, c, v, i); }
    HRESULT XH_COMCALL SetValue(uint16_t e, uint16_t c, int32_t v, uint32_t i, uint32_t f, bool send) override {
        return real_->SetValue(e, c, v, i, f, send);
    }
    HRESULT XH_COMCALL GetElementInfo(uint16_t e, int32_t* lo, int32_t* hi, int32_t* k) override { return real_->GetElementInfo(e, lo, hi, k); }
    HRESULT XH_COMCALL GetInitialValue(uint16_t e, uint16_t c, int32_t* v, int32_t* k) override { return real_->GetInitialValue(e, c, v, k); }
    // The text pointer is handed through as the real object set it; the proxy neither copies nor
    // frees it.
    HRESULT XH_COMCALL GetValueText(uint16_t e, uint16_t c, int32_t v, char16_t** t) override { return real_->GetValueText(e, c, v, t); }
    HRESULT XH_COMCALL ParseValueText(uint16_t e, uint16_t c, const char16_t* t, int32_t* v) override { return real_->ParseValueText(e, c, t, v); }
    HRESULT XH_COMCALL GetCurrentScene(void** b, uint32_t* s, bool w) override { return real_->GetCurrentScene(b, s, w); }
    HRESULT XH_COMCALL SetCurrentScene(const void* b, uint32_t s, uint32_t m) override { return real_->SetCurrentScene(b, s, m); }
    HRESULT XH_COMCALL GetMorphingTable(void** b, uint32_t* s) override { return real_->GetMorphingTable(b, s); }
    HRESULT XH_COMCALL SetMorphingTable(const client::MemoryRecord* r) override { return real_->SetMorphingTable(r); }
    HRESULT XH_COMCALL Reserved(uint32_t a, uint32_t b, uint32_t c) override { return real_->Reserved(a, b, c); }
    HRESULT XH_COMCALL AdviseValueObserver(uint16_t e, uint16_t c, client::IMemObserver* o) override {
        // Counted before the call and whatever its result, so a refused registration counts too.
        ++observers;
        return real_->AdviseValueObserver(e, c, o);
    }
    HRESULT XH_COMCALL UnadviseValueObserver(uint16_t e, uint16_t c, client::IMemObserver* o) override {
        --observers;
        return real_->UnadviseValueObserver(e, c, o);
    }
    HRESULT XH_COMCALL IsModified() override { return real_->IsModified(); }
    HRESULT XH_COMCALL IsChannelModified(uint16_t c) override { return real_->IsChannelModified(c); }
    HRESULT XH_COMCALL Connect() override { return real_->Connect(); }
    HRESULT XH_COMCALL Disconnect() override { return real_->Disconnect(); }
    HRESULT XH_COMCALL IsConnected() override { return real_->IsConnected(); }
    HRESULT XH_COMCALL ClearModified() override { return real_->ClearModified(); }
    HRESULT XH_COMCALL LoadAll(const void* b, uint32_t s) override { return real_->LoadAll(b, s); }
    HRESULT XH_COMCALL WriteValueAllChannels(uint16_t e, int32_t v, bool s) override { return real_->WriteValueAllChannels(e, v, s); }
    HRESULT XH_COMCALL WriteValue(uint16_t e, uint16_t c, int32_t v, bool s) override { return real_->WriteValue(e, c, v, s); }
    HRESULT XH_COMCALL GetCurrentSceneEx(void** b, uint32_t* s, uint32_t r) override { return real_->GetCurrentSceneEx(b, s, r); }
    HRESULT XH_COMCALL GetDefaultValue(uint16_t e, uint16_t c, int32_t* v, uint32_t i) override { return real_->GetDefaultValue(e, c, v, i); }
    HRESULT XH_COMCALL SetValues(const client::ValueRecord* r, uint16_t n) override { return real_->SetValues(r, n); }
    // Goes straight to the real object, not through this class's SetValue. A proxy that logs
    // writes must override each writing call it wants to see.
    HRESULT XH_COMCALL SetValueAndSend(uint16_t e, uint16_t c, int32_t v, uint32_t i, uint32_t f) override {
        return real_->SetValueAndSend(e, c, v, i, f);
    }
    HRESULT XH_COMCALL InsertEffect(uint32_t t, uint32_t c, uint8_t p) override { return real_->InsertEffect(t, c, p); }
    HRESULT XH_COMCALL RemoveEffect(uint32_t t, uint32_t c) override { return real_->RemoveEffect(t, c); }
    HRESULT XH_COMCALL CheckEffectResources(uint32_t t, uint32_t c) override { return real_->CheckEffectResources(t, c); }

    // Registrations minus removals: two advises and one unadvise leave 1.
    int observers = 0;

protected:
    // passRefs: references taken on the proxy are taken on the real object as well.
    explicit ForwardingMemory(client::IXHQuorvel* real = nullptr, bool passRefs = false)
        : real_(real), passRefs_(passRefs) {}
    // Protected, so outside code cannot delete a proxy through a ForwardingMemory pointer.
    ~ForwardingMemory() = default;

    // Not released on destruction. With passRefs_ set, changing it while references are held would
    // send their releases to a different object.
    client::IXHQuorvel* real_;

private:
    bool passRefs_;
    // Starts at 0, so refs() shows only what callers have taken and not yet given back.
    long refs_ = 0;
};

}  // namespace xh::mixer::test
