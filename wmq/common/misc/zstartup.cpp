#include "misc/zstartup.h"

#include <cmath>

#include "base/source/fobject.h"
#include "base/source/fsingleton.h"

namespace wmq {

namespace {

void InitMeterSmoothing() {
    gMeterSmoothingCoefficient = float(1.0 - std::exp(-0.1));
}

// The class id is zero from load (constant data) until step 17 fills it.
void FillFObjectClassId() {
    Kestrafin::FObject::initClassId();
}

void TerminateSingletons() {
    Kestrafin::SingletonRegistry::terminate();
}

constexpr StartupStep kSteps[] = {
    {1, "meter smoothing coefficient", InitMeterSmoothing, nullptr},
    {15, "FObject class id (zero)", nullptr, nullptr},
    {16, "singleton registry", nullptr, TerminateSingletons},
    {17, "FObject class id (new GUID)", FillFObjectClassId, nullptr},
    {18, "QPN3 interface ids", nullptr, nullptr},
};

// Runs the list at load and its clean-ups in reverse order at unload.
class StartupRunner {
public:
    StartupRunner() {
        for (const StartupStep& step : kSteps)
            if (step.initialise) step.initialise();
    }
    ~StartupRunner() {
        for (size_t i = std::size(kSteps); i-- > 0;)
            if (kSteps[i].cleanUp) kSteps[i].cleanUp();
    }
};

// Right after the SDK's own load-time objects, ahead of everything else of the module.
#if defined(__GNUC__)
__attribute__((init_priority(102)))
#endif
StartupRunner gStartup;

}  // namespace

std::span<const StartupStep> StartupSteps() {
    return kSteps;
}

}  // namespace wmq
