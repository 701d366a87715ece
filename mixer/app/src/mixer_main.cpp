#include "mixer_main.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QTranslator>
#include <QPixmap>
#include <QTimer>

#include <memory>
#include <optional>

#include "embedded_device.h"
#include "main_window.h"
#include "scene_name.h"
#include "xh/tool_args.h"
#include "xhplat/process.h"
#include "xhplat/sync.h"

namespace xh::mixer {

int installTranslations(QApplication& app) {
    if (QLocale().language() != QLocale::Japanese) return 0;
    int installed = 0;
    for (const char* file : {":/qt_ja.qm", ":/tr_ja.qm"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(file)) && QCoreApplication::installTranslator(translator))
            ++installed;
        else
            delete translator;
    }
    if (QFontDatabase::families().contains(QStringLiteral("Yu Gothic UI")) &&
        QApplication::font().family() == QLatin1String("MS UI Gothic")) {
        QFont font = QApplication::font();
        font.setFamily(QStringLiteral("Yu Gothic UI"));
        QApplication::setFont(font);
    }
    return installed;
}

namespace {

constexpr const char* kUsage =
    "usage: Tarnmix_XH-LN4 [SCENE.XH-LN4]\n"
    "  Opens the XH-LN4 mixer; a scene file given is loaded once the device has answered.\n"
    "  A second start hands its scene file to the running window and ends.\n"
    "  XH_MIXER_QUIT_AFTER_MS  quit after this many milliseconds\n"
    "  XH_MIXER_SCREENSHOT     with it, save the window as this PNG file first\n";

const xh::tool::Reporter kReport{"Tarnmix_XH-LN4", kUsage};

// What is left once Qt has taken its own options: at most one scene file, no option. Returns
// the exit code when the program is to end here.
std::optional<int> refuseArguments(const QStringList& args) {
    if (args.size() > 2) return kReport.badUsage("more than one scene file given");
    if (args.size() == 2 && args.at(1).startsWith(QLatin1Char('-')))
        return kReport.badUsage("unknown option " + args.at(1).toStdString());
    return std::nullopt;
}

}  // namespace

int runMixer(int argc, char** argv) {
    if (const auto code = kReport.takeHelp(argc, argv)) return *code;
    // One instance per program file: a second start hands its scene file over and ends.
    const QString name = instanceName(QString::fromStdU16String(xhplat::ModuleFilePath()));
    bool existed = false;
    xhplat::Handle instance = xhplat::MutexCreate(true, name.toStdU16String(), &existed);
    // A name left by an instance that died has no live owner: this start takes it over.
    if (instance && existed && xhplat::WaitOne(instance, 0) == xhplat::kWaitTimeout) {
        xhplat::HandleClose(instance);
        QCoreApplication app(argc, argv);
        if (const auto code = refuseArguments(QCoreApplication::arguments())) return *code;
        SceneNameSender sender;
        app.exec();
        return 0;
    }
    xhplat::ComInitialize();
    std::unique_ptr<EmbeddedDevice> embedded;
    int result = 0;
    {
        QApplication app(argc, argv);
        const QStringList args = QCoreApplication::arguments();
        if (const auto code = refuseArguments(args)) {
            result = *code;
        } else {
            // No device listed: the simulated one stands in, behind the bulk library's double.
            // Looked at only for a command line the program takes.
            if (!EmbeddedDevice::libraryListsDevice()) {
                embedded = std::make_unique<EmbeddedDevice>();
                if (embedded->start() != S_OK) embedded.reset();
            }
            MainWindow window;
            installTranslations(app);
            QString scenePath;
            if (args.size() > 1 && QFileInfo::exists(args.at(1))) scenePath = args.at(1);
            window.init(scenePath);
            window.show();

            bool ok = false;
            const int quitAfter = qEnvironmentVariableIntValue("XH_MIXER_QUIT_AFTER_MS", &ok);
            if (ok && quitAfter >= 0) {
                QTimer::singleShot(quitAfter, &app, [&window] {
                    const QString shot = qEnvironmentVariable("XH_MIXER_SCREENSHOT");
                    if (!shot.isEmpty()) window.grab().save(shot, "PNG");
                    QCoreApplication::quit();
                });
            }
            result = app.exec();
        }
    }
    embedded.reset();
    xhplat::ComUninitialize();
    if (instance) {
        xhplat::MutexRelease(instance);
        xhplat::HandleClose(instance);
    }
    return result;
}

}  // namespace xh::mixer
