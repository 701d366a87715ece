// What the plug-in modules' tests share: paths beside the test program, a fixture with the
// module a test names loaded by the test host, its processor and controller classes and name
// from the factory, and a host and a component handler for the instances the test makes; and
// automation as a host plays it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qpn3host/editorsession.h"
#include "qpn3host/hostobjects.h"
#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"
#include "xhplat/process.h"

namespace qpn3host_test {

// The folder of the running test program.
inline std::u16string testFolder() {
    return xhplat::FolderOf(xhplat::ModuleFilePath());
}

// name in the test program's folder.
inline std::u16string besideTests(const std::string& name) {
    return testFolder() + xhplat::kPathSeparator + qpn3host::toUtf16(name);
}

// Automation as a host plays it: the controller is told, then the point goes with the block.
inline void automate(qpn3host::PluginInstance& plugin, qpn3host::ProcessBlock& block, qpn3host::ParamID id,
                     double value) {
    plugin.getController()->setParamNormalized(id, value);
    qpn3host::int32 index = 0;
    block.inputChanges()->addParameterData(id, &index)->addPoint(0, value, &index);
}

template <typename Base = ::testing::Test>
class LoadedModule : public Base {
protected:
    // The module file this test loads.
    virtual std::u16string modulePath() const = 0;

    void SetUp() override {
        qpn3host::setModuleAssertMode(qpn3host::AssertMode::kContinue);
        std::string error;
        ASSERT_TRUE(module.load(modulePath(), &error)) << error;
        const qpn3host::ModuleRecords records = qpn3host::readRecords(module.factory());
        ASSERT_EQ(records.classes.size(), 2u);
        processorClass = qpn3host::FUID::fromTUID(records.classes[0].info.cid);
        controllerClass = qpn3host::FUID::fromTUID(records.classes[1].info.cid);
        name = records.classes[0].info.name;
        host = new qpn3host::HostApplication(false);
        handler = new qpn3host::RecordingComponentHandler;
    }
    void TearDown() override {
        if (handler) handler->release();
        if (host) host->release();
        module.unload();
    }

    // An instance of the processor class with its editor open and the host's calls so far
    // cleared; empty, with the reason as a test failure, when either does not start.
    struct OpenEditor {
        std::unique_ptr<qpn3host::PluginInstance> plugin;
        std::unique_ptr<qpn3host::EditorSession> session;
    };
    OpenEditor openEditor() {
        OpenEditor e;
        e.plugin = std::make_unique<qpn3host::PluginInstance>(module.factory(), processorClass, host, handler);
        if (!e.plugin->isValid()) {
            ADD_FAILURE() << "the plug-in does not start";
            return {};
        }
        e.session = std::make_unique<qpn3host::EditorSession>(e.plugin->getController(), &host->runLoop());
        std::string error;
        if (!e.session->open(error)) {
            ADD_FAILURE() << error;
            return {};
        }
        handler->calls.clear();
        return e;
    }

    qpn3host::PluginModule module;
    qpn3host::FUID processorClass;
    qpn3host::FUID controllerClass;
    std::string name;
    qpn3host::HostApplication* host = nullptr;
    qpn3host::RecordingComponentHandler* handler = nullptr;
};

}  // namespace qpn3host_test
