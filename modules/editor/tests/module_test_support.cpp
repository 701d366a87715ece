/*
 * Gives each test a clean start and a strict end: Qt warnings and framework assertions raised
 * while it runs are collected and turned into failures. The assertion list and hook are shared by
 * the whole process, so SetUp empties the one and installs the other before the test body, and
 * TearDown removes the hook again. Other helpers filter the fake device's log into reads or
 * writes. The spy editor joins a real effect and storage to a GUI half that only notes the calls
 * reaching it.
 */
#include "module_test_support.h"

#include <QCoreApplication>

#include "dsp/zeffect.h"
#include "misc/zassert.h"
#include "old/zdisplayfunctions.h"
#include "widget_test_program.h"
#include "xhclient/elements.h"
#include "xhmodules/editor_timing.h"

namespace module_test {

namespace {

// The hook is a plain function without a context argument, so it needs a list it can reach from
// anywhere; the list outlives the single test.
std::vector<std::string>& Asserts() {
    static std::vector<std::string> asserts;
    return asserts;
}

void RecordAssert(const char* expression, const char* file, int32_t line) {
    Asserts().push_back(std::string(expression) + " at " + file + ":" + std::to_string(line));
}

const ZParameterTableEntry kSpyParameters[] = {
    {kZParameterContinuous, 0, 127, 0, "Level", "", &kDisplayFixed5_2Linear, nullptr, 0, 0},
    {kZParameterContinuous, 0, 127, 0, "Trim", "", &kDisplayFixed5_2Linear, nullptr, 0, 0},
};
const float kSpyValues[] = {10, 20};
const ZBankTableEntry kSpyProgram[] = {{"Init", kSpyValues}};
// Only kSpyLevel is tied to an element; the row with -2 matches neither of the two parameters.
const Kestrafin::Module::AddressTableEntry kSpyAddresses[] = {{kSpyLevel, xh::client::FxRevTime}, {-2, 0}};

QString PointText(const ZPoint& p) {
    return QStringLiteral("%1 %2").arg(p.x).arg(p.y);
}

}  // namespace

bool waitFor(const std::function<bool()>& condition) {
    return xh::mixer::test::waitUntil(condition, 10000);
}

void pass() {
    QCoreApplication::sendPostedEvents();
}

std::vector<std::string> Writes(xh::client::IXHQuorvel* memory) {
    return hwlink_test::Writes(memory);
}

xh::fakes::IFakeDeviceMemory* Fake(xh::client::IXHQuorvel* memory) {
    void* control = nullptr;
    if (memory->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, &control) != S_OK) return nullptr;
    return static_cast<xh::fakes::IFakeDeviceMemory*>(control);
}

std::vector<std::string> ReadsOf(xh::client::IXHQuorvel* memory, const std::function<void()>& action) {
    xh::fakes::IFakeDeviceMemory* fake = Fake(memory);
    if (!fake) return {};
    fake->ClearLog();
    fake->LogReads(true);
    action();
    fake->LogReads(false);
    fake->Release();
    std::vector<std::string> reads;
    // Only neighbouring reads are merged: A, A, B, A comes out as A, B, A. Other log lines are
    // dropped before the comparison, so a write between two equal reads does not keep them apart.
    for (const std::string& line : hwlink_test::Log(memory))
        if (line.rfind("GetValue ", 0) == 0 && (reads.empty() || reads.back() != line)) reads.push_back(line);
    return reads;
}

float Plain(DgmEditor* editor, int index) {
    // The effect holds the value normalized and the storage converts it to the parameter's own
    // range.
    return editor->storage()->NormalizedToPlain(index, editor->effect()->GetParameter(index));
}

void ModuleTest::SetUp() {
    ASSERT_TRUE(memory);
    // Warnings from before this point are taken and dropped, so they are not counted against this
    // test.
    xh::mixer::test::takeWarnings();
    Asserts().clear();
    wmq::SetAssertHook(RecordAssert);
}

void ModuleTest::TearDown() {
    // Runs while the hook is still installed, so an assertion raised by a queued repaint or value
    // still fails this test.
    pass();
    wmq::SetAssertHook(nullptr);
    const QStringList warnings = xh::mixer::test::takeWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    for (const std::string& a : Asserts()) ADD_FAILURE() << "framework assertion: " << a;
}

// ---- the spy editor ----

SpyGuiEditor::SpyGuiEditor(ZEditorWrapper* wrapper) : ZGuiEditor(wrapper), pane(new ZPane(this)) {}

SpyGuiEditor::~SpyGuiEditor() {
    // Close comes first, while pane still exists and virtual calls still reach the overrides of
    // this class.
    Close();
    delete pane;
}

bool SpyGuiEditor::OnMouseDown(ZEvent*, const ZPoint& p, int32_t buttons, int32_t modifiers, uint32_t time) {
    calls << QStringLiteral("down %1 %2 %3 %4").arg(PointText(p)).arg(buttons).arg(modifiers).arg(time);
    capturing = true;
    return true;
}

bool SpyGuiEditor::OnMouseUp(ZEvent*, const ZPoint& p, int32_t buttons, int32_t modifiers, uint32_t) {
    calls << QStringLiteral("up %1 %2 %3").arg(PointText(p)).arg(buttons).arg(modifiers);
    capturing = false;
    return true;
}

bool SpyGuiEditor::OnMouseMove(ZEvent*, const ZPoint& p, int32_t buttons, int32_t modifiers, uint32_t) {
    calls << QStringLiteral("move %1 %2 %3").arg(PointText(p)).arg(buttons).arg(modifiers);
    // A move counts as handled only between a down and an up.
    return capturing;
}

bool SpyGuiEditor::OnMouseWheel(ZEvent*, const ZPoint&, int32_t steps, uint32_t) {
    calls << QStringLiteral("wheel %1").arg(steps);
    return wheelHandled;
}

bool SpyGuiEditor::OnKeyDown(ZEvent*, char, int32_t modifiers, int32_t code, uint32_t) {
    calls << QStringLiteral("key %1 %2").arg(code).arg(modifiers);
    return true;
}

bool SpyGuiEditor::OnKeyCommand(ZEvent*, char, int32_t modifiers, int32_t code, uint32_t) {
    calls << QStringLiteral("command %1 %2").arg(code).arg(modifiers);
    return true;
}

SpyEditor::SpyEditor(QWidget* parent) : DgmEditor(parent) {
    auto* effect = new ZEffect(&wrapper());
    auto* storage = new Kestrafin::Module::ZFervParameterStorage();
    storage->setAddressMap(kSpyAddresses);
    auto* editor = new SpyGuiEditor(&wrapper());
    setFramework(effect, storage, editor);
    // The closing 1 and 2 match the rows of kSpyProgram and kSpyParameters and have to change with
    // them.
    effect->AttachParameterStorage(storage, kSpyParameters, kSpyProgram, 1, 2);
    editor->Open({0, 0});
    // The same size that BuildGui sets.
    createCanvas(200, 100);
}

}  // namespace module_test

int main(int argc, char** argv) {
    // The idle timer runs at a tenth of its interval.
    Kestrafin::Module::setEditorTimeScalePercent(10);
    return xh::mixer::test::runWidgetTests(argc, argv);
}
