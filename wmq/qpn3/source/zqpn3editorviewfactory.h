// Gives the controller adapter its editor views: a module that links the editor library
// calls this once (the editor entry object does it at load).
#pragma once

void ZQpn3InstallEditorViews();
