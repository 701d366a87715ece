// The mixer's operations on effect preset files. None shows a message; callers decide what
// the user is told, using errno after a failed load or save.
#pragma once

#include "interfaces/icomponent.h"
#include "qpnpreset/filestream.h"

namespace mixer {

using Kestrafin::Qpn::PathString;

// 1 when the file's class id is classId, 0 when it is another, -1 when the file cannot be
// opened or its chunk list cannot be read.
int checkPresetClassId(const PathString& path, const Kestrafin::FUID& classId);

// Loads and saves the state of an effect's preset-state component (not owned).
class PresetFileAccess {
public:
    explicit PresetFileAccess(Kestrafin::Qpn::IComponent* component) : component(component) {}

    // Clears errno, then reads the file into the component; false on any failure.
    bool load(const PathString& path, const Kestrafin::FUID& classId);

    // Clears errno, then writes the component's state to a new file beside path and moves it
    // over path only once it is complete, so a failed save leaves the old file as it was. A
    // read-only target is refused (errno EACCES) and left unchanged.
    bool save(const PathString& path, const Kestrafin::FUID& classId);

private:
    Kestrafin::Qpn::IComponent* component;
};

}  // namespace mixer
