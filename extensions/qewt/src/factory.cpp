// The module's class table: the service object, the direct-monitoring object and the getter.
#include "extbase/modulefactory.h"
#include "qewt.h"

// Gives the module's loader its three classes, each row pairing an id, category, name and version
// with the function that creates the object; the table is built on the first call and shared
// afterwards.
const Kestrafin::Ext::ModuleClasses& Kestrafin::Ext::moduleClasses() {
    static const ModuleClass entries[] = {
        {extensionClassInfo(xh::ids::qewt::kClsidService, "Service", "Kestrafin ZKUSB QEWT Extension", "1.3.0.0"),
         &Qewt::createHvlQewtInstance, nullptr},
        {extensionClassInfo(xh::ids::qewt::kClsidDirectMonitoring, "PLYX3", "Teskar Kestrafin USB PLYX", ""),
         &Qewt::createTeskarQewt, nullptr},
        {extensionClassInfo(xh::ids::qewt::kClsidServiceGetter, "--------", "Kestrafin Teskar Extensions", ""),
         &Qewt::createServiceGetter, nullptr},
    };
    // The 3 must match the rows above.
    static const ModuleClasses classes{entries, 3};
    return classes;
}
