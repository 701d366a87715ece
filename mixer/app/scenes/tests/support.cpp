/*
 * Carries the shared machinery of the scene tests. A modal box or file dialog runs its own event
 * loop inside the call under test, so the Answerer works from a timer that fires in that loop. The
 * fixtures build a setup model or start a mixer window, and fail a test at tear-down if warnings
 * were logged. Further helpers change a watched value, write scene files and turn the scenes into
 * bytes or strings that can be compared before and after.
 */
#include "support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>

namespace xh::mixer::test {

Answerer::Answerer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        // A dialog that is not shown yet is left for the next tick, 5 ms later.
        if (!modal || !modal->isVisible()) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->text();
            // Runs before the answer is looked up, so it may still add to `answers`.
            if (beforeAnswer) beforeAnswer();
            // An answer the box has no button for is used up all the same, and the box is then
            // closed by its escape button.
            QAbstractButton* chosen = answers.isEmpty() ? nullptr : box->button(answers.takeFirst());
            if (chosen) {
                chosen->click();
            } else if (QAbstractButton* escape = box->escapeButton()) {
                escape->click();
            } else {
                // Without an escape button the box ends with the result Ok and no button is
                // clicked.
                box->done(QMessageBox::Ok);
            }
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            // This is the name field of Qt's own file dialog. If it is not found, the recorded
            // proposal ends in the slash.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            proposed << dialog->directory().absolutePath() + QLatin1Char('/') +
                            (name ? name->text() : QString());
            if (files.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(files.takeFirst());
            // QFileDialog::accept is protected, so it is called by name, and directly, so that it
            // is done before this handler returns.
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        } else if (other) {
            other(modal);
        }
    });
    timer_.start();
}

void SceneTest::SetUp() {
    // Drops what was logged before this test, so TearDown judges this one only.
    takeWarnings();
    ASSERT_TRUE(folder.isValid());
    setup = std::make_unique<SetupData>();
    scenes = setup->sceneMemory();
    ASSERT_NE(scenes, nullptr);
}

void SceneTest::TearDown() {
    // The model goes first and pending deletions follow; warnings logged while objects are
    // destroyed are then still counted. `scenes` is not usable after this.
    setup.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList warnings = takeWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

ValueWatch::ValueWatch(client::IXHQuorvel* memory, uint16_t element, uint16_t channel)
    : memory_(memory), element_(element), channel_(channel), sink_(this) {
    memory_->AdviseValueObserver(element_, channel_, &sink_);
}

// The same element, channel and sink as were registered; the sink is a member and must not stay
// registered beyond it.
ValueWatch::~ValueWatch() { memory_->UnadviseValueObserver(element_, channel_, &sink_); }

bool makeModified(client::IXHQuorvel* memory) {
    ValueWatch watch(memory, client::MasterMixBus1Level, 0);
    int32_t value = 0;
    memory->GetValue(client::MasterMixBus1Level, 0, &value, 0);
    // Picks a value that differs from the present one: 40 becomes 41, anything else becomes 40.
    // Writing the same value again would change nothing.
    memory->SetValue(client::MasterMixBus1Level, 0, value == 40 ? 41 : 40, 0, 0, false);
    QCoreApplication::sendPostedEvents(&watch);
    return memory->IsModified() == S_OK;
}

// Both ends are included; with `last` below `first` nothing is stored. A failed ASSERT leaves this
// function only, not the test that called it.
void SceneTest::fill(int first, int last) {
    for (int position = first; position <= last; ++position)
        ASSERT_TRUE(scenes->storeScene(position, QStringLiteral("S%1").arg(position)));
}

void DeviceSceneTest::TearDown() {
    StartupTest::TearDown();
    const QStringList warnings = takeWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

void DeviceSceneTest::startConnected() {
    start(true);
    // Waits for the start-up scene step too, since a scene loaded at that point would otherwise
    // land in the middle of a test.
    ASSERT_TRUE(waitUntil([&] {
        return connected() && window->areaManager()->startupSceneHandled();
    }));
}

QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& content) {
    const QString path = folder.path() + QLatin1Char('/') + name;
    // Opening for writing empties an existing file, so a name can be used again. The file is
    // flushed and closed when `f` goes out of scope.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

QByteArray sceneDocument(SceneMemory* scenes) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(scenes->writeSceneDocument(&buffer));
    return buffer.data();
}

QStringList sceneState(SceneMemory* scenes) {
    QStringList out{QString::number(scenes->currentScene()), scenes->fileName(),
                    QString::number(scenes->isModified())};
    // Position 0 and the current state's own position are both included. Base64 contains no colon,
    // so the chunk stays apart from the names around it.
    for (int position = 0; position <= kCurrentScenePosition; ++position)
        out << scenes->sceneName(position) + QLatin1Char(':') +
                   QString::fromLatin1(scenes->record(position)->data.toBase64()) + QLatin1Char(':') +
                   scenes->importSceneName(position);
    return out;
}

void shoot(QWidget* widget, const char* name) {
    const QString dir = qEnvironmentVariable("XH_SHOT_DIR");
    if (!dir.isEmpty()) widget->grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name));
}

QByteArray currentDataFile(const QByteArray& data) {
    // `sz` is the size before encoding: 3 bytes give sz="3" and four Base64 characters.
    return "<XH-LN4File><SceneData/><CurrentScene>4</CurrentScene><CurrentData sz=\"" +
           QByteArray::number(data.size()) + "\">" + data.toBase64() +
           "</CurrentData></XH-LN4File>";
}

}  // namespace xh::mixer::test

int main(int argc, char** argv) {
    // Settings, documents, the hand-over socket and the application data of this run only.
    return xh::mixer::test::runWidgetTests(argc, argv, [](const QString& scratch) {
        qputenv("XDG_CONFIG_HOME", (scratch + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (scratch + "/data").toUtf8());
        qputenv("HOME", (scratch + "/home").toUtf8());
        qputenv("TMPDIR", (scratch + "/tmp").toUtf8());
        // Setting the variables creates no folders, and a temporary folder can only be made inside
        // one that exists.
        QDir().mkpath(scratch + "/home/Documents");
        QDir().mkpath(scratch + "/tmp");
    });
}
