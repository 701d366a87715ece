// The program's settings store and the two folders the mixer keeps files in.
#pragma once

#include <QSettings>
#include <QString>

namespace xh::mixer {

// User-scope store of the organisation "Teskar", application "Tarnmix XH-LN4" ("x", "y").
class MySettings : public QSettings {
    Q_OBJECT
public:
    MySettings() : QSettings(QSettings::UserScope, QStringLiteral("Teskar"),
                             QStringLiteral("Tarnmix XH-LN4")) {}
};

// The user's application-data folder + "/Teskar/XH Editor/", created when missing.
QString appDataFolder();
// The user's documents folder; the home folder when there is none.
QString documentsFolder();

}  // namespace xh::mixer
