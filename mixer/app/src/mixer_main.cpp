#include "mixer_main.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QTranslator>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "embedded_device.h"
#include "main_window.h"
#include "scene_name.h"
#include "xh/tool_args.h"
#include "xhplat/errors.h"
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
    "  A second start of the same program file hands its scene file to the running window\n"
    "  and ends.\n"
    "  XH_MIXER_QUIT_AFTER_MS  quit after this many milliseconds\n"
    "  XH_MIXER_SCREENSHOT     with it, save the window as this PNG file first\n";

const xh::tool::Reporter kReport{"Tarnmix_XH-LN4", kUsage};

// Qt's own options, which QApplication takes off the command line; the first list takes a value
// (as the next word or after '=').
constexpr std::string_view kQtOptionsWithValue[] = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-geometry",
    "-qwindowicon", "-qwindowtitle", "-title", "-display", "-style", "-stylesheet", "-session", "-name",
    "-qmljsdebugger"};
constexpr std::string_view kQtFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync",
                                         "-testability"};

// The option's name without a leading second dash and without "=value".
std::string_view optionName(std::string_view arg) {
    if (arg.starts_with("--")) arg.remove_prefix(1);
    return arg.substr(0, arg.find('='));
}

}  // namespace

std::optional<int> checkCommandLine(int argc, const char* const* argv, bool* platformGiven) {
    if (const auto code = kReport.takeHelp(argc, argv)) return code;
    int scenes = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-') {
            if (++scenes > 1) return kReport.badUsage("more than one scene file given");
            continue;
        }
        const std::string_view name = optionName(arg);
        if (std::find(std::begin(kQtFlags), std::end(kQtFlags), name) != std::end(kQtFlags)) continue;
        if (std::find(std::begin(kQtOptionsWithValue), std::end(kQtOptionsWithValue), name) ==
            std::end(kQtOptionsWithValue))
            return kReport.badUsage("unknown option " + std::string(arg));
        if (name == "-platform" && platformGiven) *platformGiven = true;
        if (arg.find('=') == std::string_view::npos && ++i >= argc)
            return kReport.badUsage(std::string(arg) + " needs a value");
    }
    return std::nullopt;
}

bool displayMissing(bool platformGiven) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (platformGiven || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return false;
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    (void)platformGiven;
    return false;
#endif
}

int runMixer(int argc, char** argv) {
    // The command line is checked before any application object exists: Qt ends the process
    // when it cannot open its platform.
    bool platformGiven = false;
    if (const auto code = checkCommandLine(argc, argv, &platformGiven)) return *code;
    // One instance per program file: a second start hands its scene file over and ends.
    const QString name = instanceName(QString::fromStdU16String(xhplat::ModuleFilePath()));
    bool existed = false;
    xhplat::Handle instance = xhplat::MutexCreate(true, name.toStdU16String(), &existed);
#if !defined(Q_OS_WIN)
    // Without the shared segment there is neither one instance nor the device hand-over: an
    // object it may not trust is said by the platform layer, anything else here.
    if (const uint32_t error = instance ? ERROR_SUCCESS : xhplat::SyncSegmentError(); error != ERROR_SUCCESS) {
        if (error != ERROR_ACCESS_DENIED)
            std::fprintf(stderr, "Tarnmix_XH-LN4: the shared objects cannot be made (XH_SYNC_NAMESPACE \"%s\", error %u)\n",
                         qgetenv("XH_SYNC_NAMESPACE").constData(), unsigned(error));
        return kExitUntrustedObjects;
    }
#endif
    // A name left by an instance that died has no live owner: this start takes it over.
    if (instance && existed && xhplat::WaitOne(instance, 0) == xhplat::kWaitTimeout) {
        xhplat::HandleClose(instance);
        QCoreApplication app(argc, argv);
        SceneNameSender sender;
        app.exec();
        return 0;
    }
    if (displayMissing(platformGiven)) {
        std::fputs("Tarnmix_XH-LN4: no display to open the window on; set DISPLAY, or run it offscreen with "
                   "QT_QPA_PLATFORM=offscreen\n",
                   stderr);
        if (instance) {
            xhplat::MutexRelease(instance);
            xhplat::HandleClose(instance);
        }
        return kExitNoDisplay;
    }
    xhplat::ComInitialize();
    std::unique_ptr<EmbeddedDevice> embedded;
    int result = 0;
    {
        QApplication app(argc, argv);
        const QStringList args = QCoreApplication::arguments();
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
    embedded.reset();
    xhplat::ComUninitialize();
    if (instance) {
        xhplat::MutexRelease(instance);
        xhplat::HandleClose(instance);
    }
    return result;
}

}  // namespace xh::mixer
