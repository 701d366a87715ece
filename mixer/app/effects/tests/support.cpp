/*
 * Builds and takes down what the effect tests run on: a main widget, the model under it and a
 * logging proxy over the model's memory, along with a recorder for message boxes and a way to
 * deliver posted events by hand. The program entry first points the settings and data paths into a
 * scratch folder.
 */
#include "support.h"

#include <QDir>
#include <QFile>

namespace xh::mixer::test {

Messages::Messages() {
    // The hook captures this object, so the destructor has to clear it.
    setEffectMessageHook([this](QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons) {
        shown << (icon == QMessageBox::Question ? QStringLiteral("Q:") : QStringLiteral("W:")) + text;
        return icon == QMessageBox::Question ? answer : QMessageBox::Ok;
    });
}

Messages::~Messages() { setEffectMessageHook({}); }

Model::Model() : main(std::make_unique<QWidget>()) {
    main->setGeometry(100, 100, 600, 400);
    setup = new SetupData(main.get());
    memory = std::make_unique<LoggingMemory>(setup->memoryApi());
}

Model::~Model() {
    // The windows go with the managers before the model's memory object.
    main.reset();
    // Runs deferred deletes while the memory member still exists; members are destroyed only after
    // this body.
    pass();
}

QStringList calls(QObject* module) { return module->property("calls").toStringList(); }
void clearCalls(QObject* module) { module->setProperty("calls", QStringList()); }

void pass() {
    QCoreApplication::sendPostedEvents();
    // With no event loop running, the call above leaves deferred deletes queued; they go out only
    // when their type is named.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace xh::mixer::test

int main(int argc, char** argv) {
    // Settings, documents and the system-wide data folder all live in the scratch folder.
    return xh::mixer::test::runWidgetTests(argc, argv, [](const QString& scratch) {
        qputenv("XDG_CONFIG_HOME", (scratch + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (scratch + "/data").toUtf8());
        qputenv("XDG_DATA_DIRS", (scratch + "/common").toUtf8());
        qputenv("HOME", (scratch + "/home").toUtf8());
        QDir().mkpath(scratch + "/home");
    });
}
