// Finding the host extension's device service from inside the workstation host: the host's
// class creator makes the extension's service getter by its class id text, and the getter
// lives only as long as one lookup. UI thread only.
#pragma once

#include "hwlink/teskar.h"
#include "interfaces/funknown.h"

namespace xh::host {
class IClassCreator;
}

namespace Kestrafin::Link {

// Key under which the host's class creator takes a class id text.
inline constexpr const char8* kServiceKey = "UID";

class ZNXHostServiceLookup {
public:
    ZNXHostServiceLookup() = default;
    // Cleans up (terminates and hands back the getter, releases the creator).
    ~ZNXHostServiceLookup();
    ZNXHostServiceLookup(const ZNXHostServiceLookup&) = delete;
    ZNXHostServiceLookup& operator=(const ZNXHostServiceLookup&) = delete;

    // The initialised getter of the class named by classIdText (32 hex digits), made through
    // the context's class creator under `key`; null when the host has no creator or the
    // class, the object is no getter, or its initialise fails. The lookup keeps the getter
    // (not add-referenced for the caller) until it is cleaned up.
    ITeskarServiceGetter* findHostService(FUnknown* context, const char8* key, const char8* classIdText);
    void cleanup();

private:
    xh::host::IClassCreator* mCreator = nullptr;
    ITeskarServiceGetter* mGetter = nullptr;
};

// The service getter's class id as its 32-digit text.
void ServiceGetterClassText(char8 (&text)[33]);

}  // namespace Kestrafin::Link
