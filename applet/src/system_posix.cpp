// The applet's system calls elsewhere than Windows: programs start through xhplat, and the
// system answers as Windows 10 without registry reflection.
#include "applet/applet.h"
#include "xhplat/process.h"

namespace xhapplet {

System System::Native() {
    System s;
    s.startProgram = [](const std::u16string& program) {
        xhplat::Process p;
        return p.Start(program, {});
    };
    s.windowsVersion = [] { return std::pair<uint32_t, uint32_t>{10, 0}; };
    return s;
}

}  // namespace xhapplet
