/*
 * Implements reference counting, interface queries and the set-up request of the device listed by
 * the host. The request only raises a flag on the main object and opens no window itself.
 */
#include "teskar_device.h"

#include "hvl.h"
#include "texts.h"

namespace Kestrafin::Xhln4 {

tresult XH_COMCALL TeskarDevice::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    const FUID asked = FUID::fromTUID(iid);
    if (asked == kIidFUnknown || asked == kIidPluginBase) *obj = static_cast<IPluginBase*>(this);
    else if (asked == kIidPlugDevice) *obj = static_cast<xh::host::IPlugDevice*>(this);
    else {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 XH_COMCALL TeskarDevice::release() {
    const int32 left = --refs_;
    if (left == 0) delete this;
    return uint32(left);
}

tresult XH_COMCALL TeskarDevice::requestSetupWindow() {
    // Without a main object the request is dropped, yet the host still gets kResultOk.
    if (XH_HVL* hvl = XH_HVL::instance()) hvl->flags().toggleSetupWindow = 1;
    return kResultOk;
}

}  // namespace Kestrafin::Xhln4
