// The scene tests' frame: a setup model on the real device memory object, a mixer window on
// the simulated device, and an answerer for the modal boxes and file dialogs they open.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "observers.h"
#include "scene_memory.h"
#include "setup_data.h"
#include "test_support.h"
#include "widget_test_program.h"
#include "xhclient/elements.h"

namespace xh::mixer::test {

using testing::settle;

// Answers every modal message box and file dialog as it comes up. Boxes: the next of
// `answers`, else their escape or first button; file dialogs: the next of `files`, else
// cancelled. `other` sees any other modal widget.
class Answerer {
public:
    Answerer();
    QStringList boxes;                                // the texts of the boxes shown
    QList<QMessageBox::StandardButton> answers;
    QStringList files;
    QStringList proposed;                             // each file dialog's folder + "/" + name
    std::function<void(QWidget*)> other;
    // Runs once a box is up, before it is answered.
    std::function<void()> beforeAnswer;

private:
    QTimer timer_;
};

// Watches one device address, as a control does: the device memory counts a change as a
// modification only when someone watches the value.
class ValueWatch : public QObject, public ParamTarget {
public:
    ValueWatch(client::IXHQuorvel* memory, uint16_t element, uint16_t channel);
    ~ValueWatch() override;
    void postParamChange(int32_t, const char16_t*) override {}

private:
    client::IXHQuorvel* memory_;
    uint16_t element_, channel_;
    MemObserver sink_;
};

// Changes a watched scene value: the device memory then reports itself modified.
bool makeModified(client::IXHQuorvel* memory);

// The scene file of `scenes` as it would be saved now.
QByteArray sceneDocument(SceneMemory* scenes);

// What a read can change: the current scene, the file name, the modified state and each
// position's name and chunk in the scenes and the import list.
QStringList sceneState(SceneMemory* scenes);

// Writes `content` into `name` in `folder`; returns the path.
QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& content);

// Saves a picture of the widget when XH_SHOT_DIR names a folder.
void shoot(QWidget* widget, const char* name);

// A setup model of its own on a real device memory object, no window, no device.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString file(const QString& name, const QByteArray& content) {
        return writeFile(folder, name, content);
    }
    // Stores the device's state into each position, named "S<position>".
    void fill(int first, int last);

    std::unique_ptr<SetupData> setup;
    SceneMemory* scenes = nullptr;
    QTemporaryDir folder;
};

// The mixer's main window on the simulated device, connected.
class DeviceSceneTest : public testing::StartupTest {
protected:
    void TearDown() override;
    void startConnected();
    SceneMemory* scenes() { return window->areaManager()->setupData()->sceneMemory(); }
    client::IXHQuorvel* memory() { return window->areaManager()->memory(); }
    QString file(const QString& name, const QByteArray& content) {
        return writeFile(folder, name, content);
    }

    QTemporaryDir folder;
};

// A scene file holding only a current state of `data`.
QByteArray currentDataFile(const QByteArray& data);


}  // namespace xh::mixer::test
