// Text in the platform's own form (UTF-16 on Windows), made from UTF-8 for drawing and
// measuring. Each platform's font painter knows its own string class.
#pragma once

#include "../qpnguibase.h"

namespace QPNGUI {

class IPlatformString : public AtomicReferenceCounted {
public:
  // A new string with one reference owned by the caller; a null text gives an empty string.
  // Null when no platform is installed.
  static SharedPointer<IPlatformString> createWithUTF8String(UTF8StringPtr utf8);
};

}  // namespace QPNGUI
