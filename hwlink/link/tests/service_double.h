// The exports of the service double module (hwlink_service_double): hooks that the tests
// install before the plug-ins look the service up.
#pragma once

#include "xhclient/quorvel.h"

namespace hwlink_test {

// A new device memory object with one reference, or null.
using CreateMemoryHook = xh::client::IXHQuorvel* (*)();
// One line per service call: "createMemoryApi", "releaseObject", "attachPlugin KIND",
// "detachPlugin KIND", "connectPlugin KIND", "getter initialize", "getter terminate".
using ServiceLogHook = void (*)(const char* line);

// Set by "ServiceDoubleSetHooks"; with noService the getter answers no service, with
// failInitialize the getter's initialise fails.
using SetHooksProc = void (*)(CreateMemoryHook create, ServiceLogHook log, bool noService, bool failInitialize);

}  // namespace hwlink_test
