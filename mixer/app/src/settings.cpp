#include "settings.h"

#include <QDir>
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
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return path.isEmpty() ? QDir::homePath() : path;
}

}  // namespace xh::mixer
