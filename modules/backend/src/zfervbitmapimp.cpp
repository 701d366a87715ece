#include "xhmodules/zfervbitmapimp.h"

#include <QString>

namespace Kestrafin::Module {

ZFervBitmapImp::ZFervBitmapImp(const char* name, const QString& path) : mName(name ? name : "") {
    // The format comes from the file itself.
    mPixmap.load(path);
}

}  // namespace Kestrafin::Module
