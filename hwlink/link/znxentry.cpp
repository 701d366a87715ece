// The creation functions of an interface-model plug-in module's two class entries: the
// linked processor and the linked controller.
#include <new>

#include "znxqpn3controllerwrapper.h"
#include "znxqpn3effectwrapper.h"
#include "zqpn3pluginfactory.h"

using namespace Kestrafin;

FUnknown* CreateQpn3Processor(void* /*context*/) {
    auto* processor = new (std::nothrow) Link::ZNXQpn3EffectWrapper;
    return processor ? static_cast<Qpn::IAudioProcessor*>(processor) : nullptr;
}

FUnknown* CreateQpn3Controller(void* /*context*/) {
    auto* controller = new (std::nothrow) Link::ZNXQpn3ControllerWrapper;
    return controller ? static_cast<Qpn::IEditController*>(controller) : nullptr;
}
