#include "support.h"

#include <QDir>
#include <QFile>

#include "xhplat/com.h"

namespace xh::mixer::test {

namespace {

QStringList gWarnings;

void recordWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support"))) return;
    if (type != QtDebugMsg && type != QtInfoMsg) gWarnings << text;
}

QString moduleFile(const QString& name) {
    return QStringLiteral("libxhtestfx_%1.so").arg(name);
}

}  // namespace

Messages::Messages() {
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
    pass();
}

FxFolder::FxFolder(const QStringList& modules) {
    QDir().mkpath(path());
    for (const QString& name : modules)
        EXPECT_TRUE(QFile::copy(QStringLiteral(XH_TEST_MODULES "/") + moduleFile(name),
                                path() + QLatin1Char('/') + moduleFile(name)))
            << name.toStdString();
    EffectWindow::setModuleFolder(path());
}

FxFolder::~FxFolder() { EffectWindow::setModuleFolder({}); }

QObject* FxFolder::module(const QString& name) const {
    return QPluginLoader(path() + QLatin1Char('/') + moduleFile(name)).instance();
}

QStringList calls(QObject* module) { return module->property("calls").toStringList(); }
void clearCalls(QObject* module) { module->setProperty("calls", QStringList()); }

void pass() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList takeWarnings() {
    QStringList out = gWarnings;
    gWarnings.clear();
    return out;
}

}  // namespace xh::mixer::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings, documents and the system-wide data folder all live in a scratch folder.
    QTemporaryDir scratch;
    QFile::setPermissions(scratch.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", scratch.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (scratch.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (scratch.path() + "/data").toUtf8());
    qputenv("XDG_DATA_DIRS", (scratch.path() + "/common").toUtf8());
    qputenv("HOME", (scratch.path() + "/home").toUtf8());
    QDir().mkpath(scratch.path() + "/home");
    xhplat::ComInitialize();
    QApplication app(argc, argv);
    qInstallMessageHandler(xh::mixer::test::recordWarnings);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
