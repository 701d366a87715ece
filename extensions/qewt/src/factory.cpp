// The module's class table: the service object, the direct-monitoring object and the getter.
#include "extbase/modulefactory.h"
#include "qewt.h"

namespace {

using namespace Kestrafin;

PClassInfo2 classInfo(const xh::ids::GuidValue& id, const char8* category, const char8* name,
                      const char8* version) {
    return PClassInfo2(FUID(id).toTUID(), 1, category, name, 0, "", "", version, "");
}

}  // namespace

const Ext::ModuleClasses& Ext::moduleClasses() {
    static const ModuleClass entries[] = {
        {classInfo(xh::ids::qewt::kClsidService, "Service", "Kestrafin ZKUSB QEWT Extension", "1.3.0.0"),
         &Qewt::createHvlQewtInstance, nullptr},
        {classInfo(xh::ids::qewt::kClsidDirectMonitoring, "PLYX3", "Teskar Kestrafin USB PLYX", ""),
         &Qewt::createTeskarQewt, nullptr},
        {classInfo(xh::ids::qewt::kClsidServiceGetter, "--------", "Kestrafin Teskar Extensions", ""),
         &Qewt::createServiceGetter, nullptr},
    };
    static const ModuleClasses classes{entries, 3};
    return classes;
}
