#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace xh::mixer {

QString appDataFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/Application Data");
    const QString path = base + QStringLiteral("/Teskar/XH Editor/");
    QDir().mkpath(QDir::cleanPath(path));
    return path;
}

QString documentsFolder() {
    // The standard location is named even where the folder is missing; a dialog started in a
    // missing folder would take its last name for the file name.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return path.isEmpty() || !QFileInfo(path).isDir() ? QDir::homePath() : path;
}

}  // namespace xh::mixer
