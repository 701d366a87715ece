/*
 * Puts a simulated device behind the bulk library: start loads the double's module, registers its
 * two class factories for this process, creates the hub and scripts its device list.
 * libraryListsDevice asks whichever library is registered at the time, so its answer can change
 * once start has run. The destructor undoes start in reverse.
 */
#include "embedded_device.h"

#include "xh/ids.h"
#include "xhclient/usbbulk.h"
#include "xhplat/process.h"

namespace xh::mixer {

namespace {

constexpr CLSID kClsidUsbBulk = xhplat::ToGuid(ids::kClsidUsbBulk);

}  // namespace

EmbeddedDevice::~EmbeddedDevice() {
    // A start that failed part way leaves the hub null but may have registered a class, so the
    // cookies are revoked either way; zero marks a class that was never registered.
    if (hub_) {
        hub_->Flush();
        hub_->Reset();
        hub_->Release();
    }
    for (uint32_t cookie : cookies_)
        if (cookie) xhplat::RevokeClassObject(cookie);
}

bool EmbeddedDevice::libraryListsDevice() {
    void* object = nullptr;
    if (xhplat::CreateInstance(kClsidUsbBulk, nullptr, client::kIID_IUsbBulk, &object) != S_OK)
        return false;
    auto* library = static_cast<client::IUsbBulk*>(object);
    client::UsbBulkDeviceList list{};
    const bool any = library->GetDeviceList(&list) == S_OK && list.Count > 0;
    // The record array belongs to the caller and is freed whatever the call returned.
    xhplat::TaskMemFree(list.Records);
    library->Release();
    return any;
}

HRESULT EmbeddedDevice::start(bool plugged) {
    // A second start keeps the running hub and its device list, whatever `plugged` says.
    if (hub_) return S_OK;
    const std::u16string path = xhplat::FolderOf(xhplat::ModuleFilePath()) +
                                xhplat::kPathSeparator + XH_FAKE_USB_BULK_MODULE;
    xhplat::ModuleHandle module = xhplat::ModuleLoad(path);
    if (!module) return CO_E_DLLNOTFOUND;
    using GetClassObject = HRESULT(XH_COMCALL*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(xhplat::ModuleSymbol(module, "DllGetClassObject"));
    if (!get) return CO_E_ERRORINDLL;
    // The module stays loaded for the run: its classes are registered for this process only.
    const CLSID classes[2] = {kClsidUsbBulk, fakes::kCLSID_FakeUsbBulkHub};
    for (int i = 0; i < 2; ++i) {
        void* factory = nullptr;
        const HRESULT hr = get(classes[i], IID_IClassFactory, &factory);
        if (hr != S_OK) return hr;
        cookies_[i] = xhplat::RegisterClassObject(classes[i], static_cast<IClassFactory*>(factory));
        // The reference from `get` is given up before the cookie is checked, so a failed
        // registration does not leak the factory.
        static_cast<IClassFactory*>(factory)->Release();
        if (!cookies_[i]) return E_FAIL;
    }
    void* object = nullptr;
    HRESULT hr = xhplat::CreateInstance(fakes::kCLSID_FakeUsbBulkHub, nullptr,
                                        fakes::kIID_IFakeUsbBulkHub, &object);
    if (hr != S_OK) return hr;
    hub_ = static_cast<fakes::IFakeUsbBulkHub*>(object);
    hub_->Reset();
    hub_->SetSimulatedDevice(true);
    if (!plugged) return S_OK;
    const auto record = fakes::MakeDeviceRecord(true);
    return hub_->SetDevices(&record, 1);
}

}  // namespace xh::mixer
