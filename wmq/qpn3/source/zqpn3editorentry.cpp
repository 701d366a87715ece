// Linked as an object into plug-in modules with editors: the controllers of the module
// offer editor views from load on.
#include "zqpn3editorviewfactory.h"

namespace {

const bool gInstalled = (ZQpn3InstallEditorViews(), true);

}  // namespace
