/*
 * Creates, shuts down and deletes a machine's registry, I/O manager and USB bus; shutdown unplugs
 * devices before unloading drivers, and deletion reverses the creation order.
 */
#include "kernel_parts.h"

#include "xhkernel/io.h"
#include "xhkernel/registry.h"
#include "xhkernel/usb.h"

namespace xh::km {

void createKernelParts(Machine& m) {
    m.registry_ = new Registry(m);
    m.io_ = new IoManager(m);
    m.usb_ = new UsbBus(m);
}

void shutdownKernelParts(Machine& m) {
    m.usb_->unplugAll();
    m.io_->unloadAll();
}

void destroyKernelParts(Machine& m) {
    delete m.usb_;
    delete m.io_;
    delete m.registry_;
    m.usb_ = nullptr;
    m.io_ = nullptr;
    m.registry_ = nullptr;
}

}  // namespace xh::km
