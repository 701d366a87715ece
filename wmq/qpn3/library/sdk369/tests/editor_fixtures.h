// A controller that records the editor notifications and edit gestures it receives.
#pragma once

#include <string>
#include <vector>

#include "qpn/editcontroller.h"

namespace editortest {

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

// All calls land in one list in order of arrival, while views grows only with the three view
// notifications. The indexes of the two lists match only as long as no edit gesture is recorded.
struct RecordingController : EditController {
    void editorAttached(IPlugView* view) override { record("editorAttached", view); }
    void editorRemoved(IPlugView* view) override { record("editorRemoved", view); }
    void editorDestroyed(IPlugView* view) override { record("editorDestroyed", view); }
    tresult beginEdit(ParamID id) override {
        calls.push_back("beginEdit " + std::to_string(id));
        return kResultOk;
    }
    tresult endEdit(ParamID id) override {
        calls.push_back("endEdit " + std::to_string(id));
        return kResultOk;
    }

    void record(const char* what, IPlugView* view) {
        calls.push_back(what);
        views.push_back(view);
    }

    std::vector<std::string> calls;
    // Plain pointers without a reference: after editorDestroyed they are fit for comparing, not
    // for calling.
    std::vector<IPlugView*> views;
};

}  // namespace editortest
