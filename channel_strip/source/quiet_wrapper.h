// An effect wrapper with no host behind it: for running a strip core offline, in tests and benchmarks.
#pragma once

#include "dsp/zquietwrapper.h"

namespace chstrip {

using QuietWrapper = ZQuietWrapper;

}  // namespace chstrip
