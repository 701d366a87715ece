// The creation functions of the module's two class entries for a framework product: the
// processor and controller adapters.
#include <new>

#include "zqpn3controllerwrapper.h"
#include "zqpn3effectwrapper.h"
#include "zqpn3pluginfactory.h"

using namespace Kestrafin;

FUnknown* CreateQpn3Processor(void* /*context*/) {
    auto* processor = new (std::nothrow) ZQpn3EffectWrapper;
    return processor ? static_cast<Qpn::IAudioProcessor*>(processor) : nullptr;
}

FUnknown* CreateQpn3Controller(void* /*context*/) {
    auto* controller = new (std::nothrow) ZQpn3ControllerWrapper;
    return controller ? static_cast<Qpn::IEditController*>(controller) : nullptr;
}
