/*
 * Creates the extension's objects for the host and publishes the class table that names their
 * creation functions. The main object is shared, while service getters and devices are made anew
 * on each request. A service getter holds no service of its own: it looks up the living main
 * object whenever it is asked.
 */
#include "factory.h"

#include <new>

#include "extbase/modulefactory.h"
#include "hvl.h"
#include "teskar_device.h"
#include "texts.h"

namespace Kestrafin::Xhln4 {

FUnknown* createHvlInstance(void*) {
    if (XH_HVL* living = XH_HVL::instance()) {
        // Each caller owns one reference: a living object gets an extra one here, while a new one
        // already starts with a count of 1.
        living->addRef();
        return static_cast<IPluginBase*>(living);
    }
    XH_HVL* made = new (std::nothrow) XH_HVL;
    return made ? static_cast<IPluginBase*>(made) : nullptr;
}

FUnknown* createServiceGetter(void*) {
    // A failed nothrow allocation yields null, and the cast keeps null as null, so no separate
    // check is needed.
    return static_cast<IPluginBase*>(new (std::nothrow) TeskarServiceGetter);
}

FUnknown* createDevice(void*) {
    return static_cast<IPluginBase*>(new (std::nothrow) TeskarDevice);
}

tresult XH_COMCALL TeskarServiceGetter::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    const FUID asked = FUID::fromTUID(iid);
    if (asked == kIidFUnknown || asked == kIidPluginBase) *obj = static_cast<IPluginBase*>(this);
    else if (asked == kIidTeskarServiceGetter) *obj = static_cast<Link::ITeskarServiceGetter*>(this);
    else {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 XH_COMCALL TeskarServiceGetter::release() {
    const int32 left = --refs_;
    if (left == 0) delete this;
    return uint32(left);
}

Link::ITeskarService* XH_COMCALL TeskarServiceGetter::getService() {
    XH_HVL* hvl = XH_HVL::instance();
    // Null while no main object lives. No reference is added, so the pointer is good only as long
    // as that object lives.
    return hvl ? static_cast<Link::ITeskarService*>(hvl) : nullptr;
}

}  // namespace Kestrafin::Xhln4

const Kestrafin::Ext::ModuleClasses& Kestrafin::Ext::moduleClasses() {
    // Static storage keeps the table valid after the return, since the result refers to it.
    static const ModuleClass entries[] = {
        {extensionClassInfo(xh::ids::link::kClsidExtension, "Service", "Kestrafin XH-LN4 Extension", "1.0.0.2"),
         &Xhln4::createHvlInstance, nullptr},
        {extensionClassInfo(xh::ids::link::kClsidServiceGetter, "--------", "Teskar Linkhall", ""),
         &Xhln4::createServiceGetter, nullptr},
        {extensionClassInfo(xh::ids::link::kClsidDevice, "Private", "Audio Hardware Setup     ", ""), &Xhln4::createDevice,
         nullptr},
    };
    // The count is written by hand and must change together with the rows above.
    static const ModuleClasses classes{entries, 3};
    return classes;
}
