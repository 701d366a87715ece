// The module's start-up initialisers as one explicit list. They run in list order when the
// module loads, before the host calls the factory entry; the clean-ups they register run in
// reverse order when it unloads.
#pragma once

#include <cstdint>
#include <span>

namespace wmq {

struct StartupStep {
    int32_t number;      // position in the module's initialiser order
    const char* object;  // what the step gives its first value
    void (*initialise)();  // null: the value is constant data of the module
    void (*cleanUp)();     // null: nothing is registered for unload
};

// The steps of this code base in execution order. The GUI kit's objects (numbers 2 to 14:
// idle dispatcher, kit assertion handler, fonts, line styles, platform timer map) are set
// up by the kit itself in the same places of the order.
std::span<const StartupStep> StartupSteps();

// The editor's meter smoothing coefficient, 1 - e^-0.1 computed in double; 0 until the
// start-up list ran. Defined here so that reading it does not pull in the list.
inline float gMeterSmoothingCoefficient = 0.0f;

}  // namespace wmq
