// Class ids of a product's processor and controller, and id texts to class ids.
#pragma once

#include <cstdint>

#include "interfaces/funknown.h"

// The class-id rule. When the product gives both id texts, the class id is the parsed
// controller (or processor) text. Otherwise 32 hex digits: "51504E" (processor, "QPN") or
// "515045" (controller, "QPE"), the four-character id in 8 digits, then two digits for each
// of the first nine bytes of the alternate name (or the given name when there is none),
// ASCII letters lower-cased, "00" past the end.
void MakeClassId(Kestrafin::FUID& outId, uint32_t inUniqueId, const char* inName, bool inController);

// Keeps the hex digits of the text (braces, dashes and anything else dropped); exactly 32
// digits give the id in the GUID byte layout. Other counts and null are reported and leave
// the id unchanged.
void ParseUidString(const char* inUIDString, Kestrafin::FUID& outId);
