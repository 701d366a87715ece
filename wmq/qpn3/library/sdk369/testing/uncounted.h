// Base of the tests' do-nothing doubles of one interface: the double answers no interface
// (obj null) and counts no references, since the test owns it and it outlives every holder.
#pragma once

#include "interfaces/funknown.h"

namespace xhtest {

template <typename Interface>
class Uncounted : public Interface {
public:
    Kestrafin::tresult XH_COMCALL queryInterface(const Kestrafin::TUID, void** obj) override {
        *obj = nullptr;
        return Kestrafin::kNoInterface;
    }
    Kestrafin::uint32 XH_COMCALL addRef() override { return 1; }
    Kestrafin::uint32 XH_COMCALL release() override { return 1; }
};

}  // namespace xhtest
