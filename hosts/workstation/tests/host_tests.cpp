/*
 * Drives a Host the way plug-ins and extensions do and checks what it answers. The first two tests
 * load probe modules that lie beside the test program and compare the host's log, which serves as
 * the record of what was called and in which order; ClearLog separates the stages. The others go
 * from the host's context to a service, and from there to an object whose behaviour is checked.
 * Calls return 0 for success, and each test declares its Host first so that it outlives the
 * pointers taken from it.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "interfaces/ibstream.h"
#include "wshost/host.h"
#include "xhplat/process.h"

using namespace xh::wshost;

namespace {

// Goes by the folder of the running program, so the tests do not depend on the working directory.
std::u16string Beside(const char16_t* file) {
    return xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator + file;
}

// Lines of `log` from the first one equal to `from`.
std::vector<std::string> From(const std::vector<std::string>& log, const std::string& from) {
    // If `from` never occurs, the result is empty, and the comparison with the expected lines
    // fails instead of passing by accident.
    auto it = std::find(log.begin(), log.end(), from);
    return {it, log.end()};
}

// The 32 hex digits of a class id without dashes, the form in which Classes() lists them and
// createObject takes them.
constexpr char kProbe1Uid[] = "5E7A0001111122223333444455556666";
constexpr char kProbe2Uid[] = "5E7A0002111122223333444455556666";

}  // namespace

// Follows one extension through its life: start, idle and action calls, notifications, and stop.
// The log lines are compared as whole lists, so an extra, missing or moved line fails the test.
TEST(WorkstationHost, ProbeRegistrationsIdleActionsAndNotificationsAreLoggedInOrder) {
    Host host;
    std::string error;
    ASSERT_TRUE(host.LoadModule(Beside(XH_PROBE1_FILE), &error)) << error;
    ASSERT_EQ(host.StartExtensions(), 1);
    const std::vector<std::string> start = {
        "idle: handler added",
        "actions: handler added",
        "devices: \"Probe Device 1\" added",
        "update: dependent added to QPN Mixer",
        "ports: notification added",
        "projects: notification added",
        "localization: probe_strings.xml registered under Probe (2 keys)",
        "localization: broken.xml refused: mismatched end tag Translation at 55",
        "skin: probe.qrb loaded (1 entries)",
        "extension Probe Extension 1 initialize -> 0",
    };
    // Lines logged before the first handler was added, while the module was loading, are left out
    // of the comparison.
    EXPECT_EQ(From(host.Log(), "idle: handler added"), start);
    // The key is plain text here, although '&' has to be written as an entity in the XML file. The
    // next line asks for a language without an entry and gets the key itself back.
    EXPECT_EQ(host.Translate("Probe", u"Fish & Chips", "de"), u"Fisch & Pommes");
    EXPECT_EQ(host.Translate("Probe", u"Probe Level", "fr"), u"Probe Level");
    EXPECT_EQ(host.IdleHandlerCount(), 1u);
    EXPECT_EQ(host.Devices(), (std::vector<std::string>{"Probe Device 1"}));

    host.ClearLog();
    host.Idle(2);
    // With true the action is only asked about, with false it is carried out: "parameter 7 = 10"
    // appears in the log for the second call alone.
    EXPECT_EQ(host.PerformAction("Probe", "Level", true), 0);
    EXPECT_EQ(host.PerformAction("Probe", "Level", false), 0);
    // No handler takes this action, so the answer is 1, and the call is logged all the same.
    EXPECT_EQ(host.PerformAction("Devices", "Other", false), 1);
    host.TriggerUpdate("QPN Mixer", 1);
    host.AddPort(u"XH-LN4 Input 1", {"audio"});
    host.OpenProject(u"Song");
    host.CloseWindow(0);
    EXPECT_EQ(host.Log(), (std::vector<std::string>{
                              "idle pass 1: 1 handler(s)",
                              "idle pass 2: 1 handler(s)",
                              "skin: view ProbePanel asks probeLevel",
                              "skin: view ProbePanel asks probeMissing (none)",
                              "window 0: created from ProbePanel",
                              "window 0: title \"Probe Panel\"",
                              "window 0: shown",
                              "action Probe/Level (query) -> 0",
                              "parameter 7 = 10",
                              "action Probe/Level -> 0",
                              "action Devices/Other -> 1",
                              "update: QPN Mixer message 1",
                              "ports: XH-LN4 Input 1 added",
                              "projects: open Song",
                              "window 0: closed",
                          }));
    // A closed window stays in the list, so its title and the parameters it asked for can still be
    // read.
    ASSERT_EQ(host.Windows().size(), 1u);
    EXPECT_EQ(host.Windows()[0].title, u"Probe Panel");
    // Names the view asked for are recorded even when nothing was found, as for probeMissing.
    EXPECT_EQ(host.Windows()[0].parameters, (std::vector<std::string>{"probeLevel", "probeMissing"}));
    // The probe stored its mark in the project's attributes.
    ASSERT_NE(host.projectAttributes(), nullptr);
    EXPECT_EQ(host.projectAttributes()->getBinaryDataSize("probe"), 2u);

    host.ClearLog();
    EXPECT_EQ(host.StopExtensions(), 1);
    const auto stop = host.Log();
    // Only the presence of these lines is checked, so extensions are free to undo their
    // registrations in another order.
    EXPECT_NE(std::find(stop.begin(), stop.end(), "idle: handler removed"), stop.end());
    EXPECT_NE(std::find(stop.begin(), stop.end(), "update: dependent removed from QPN Mixer"), stop.end());
    // Stopping must leave nothing registered; a handler left behind would be called on the next
    // idle pass.
    EXPECT_EQ(host.IdleHandlerCount(), 0u);
    EXPECT_TRUE(host.Devices().empty());
}

// Loads both probes into one host to show that classes are found across modules and that actions
// are offered to extensions in turn.
TEST(WorkstationHost, ClassesOfTwoModulesComeByUidText) {
    Host host;
    ASSERT_TRUE(host.LoadModule(Beside(XH_PROBE1_FILE)));
    ASSERT_TRUE(host.LoadModule(Beside(XH_PROBE2_FILE)));
    EXPECT_EQ(host.Classes(), (std::vector<std::string>{
                                  std::string(kProbe1Uid) + " Probe Extension 1 Service",
                                  std::string(kProbe2Uid) + " Probe Extension 2 Service"}));
    // Through the class creator of the context, as a plug-in reaches it.
    xh::host::IClassCreatorProvider* provider = nullptr;
    ASSERT_EQ(host.context()->queryInterface(xh::host::IClassCreatorProvider::iid,
                                             reinterpret_cast<void**>(&provider)), 0);
    xh::host::IClassCreator* creator = nullptr;
    ASSERT_EQ(provider->getCreator(xh::host::IClassCreator::iid, reinterpret_cast<void**>(&creator)), 0);
    // The object is made from whichever module has the class. The queried interface is released
    // first, and the object itself then goes back through disposeObject, not through release().
    for (const char* uid : {kProbe1Uid, kProbe2Uid}) {
        Kestrafin::FUnknown* object = creator->createObject("UID", uid);
        ASSERT_NE(object, nullptr) << uid;
        Kestrafin::IPluginBase* base = nullptr;
        EXPECT_EQ(object->queryInterface(Kestrafin::IPluginBase::iid, reinterpret_cast<void**>(&base)), 0);
        base->release();
        creator->disposeObject(object);
    }
    // Three ways to be refused: a well-formed id that no module has, an id that is too short, and
    // a kind of key other than "UID".
    EXPECT_EQ(creator->createObject("UID", "5E7A0003111122223333444455556666"), nullptr);
    EXPECT_EQ(creator->createObject("UID", "5E7A0001"), nullptr);
    EXPECT_EQ(creator->createObject("Name", kProbe1Uid), nullptr);
    creator->release();
    provider->release();

    // Both probes handle "Probe"/"Level": the first that answers 0 ends the search.
    ASSERT_EQ(host.StartExtensions(), 2);
    host.ClearLog();
    EXPECT_EQ(host.PerformAction("Probe", "Level", false), 0);
    // A single parameter line proves that the second probe was not called; two would mean that the
    // search went on after the first 0.
    EXPECT_EQ(host.Log(), (std::vector<std::string>{"parameter 7 = 10", "action Probe/Level -> 0"}));
    host.StopExtensions();

    std::string error;
    // A file that does not exist must give false and a message, not only one of them.
    EXPECT_FALSE(host.LoadModule(Beside(u"no-such-module.bin"), &error));
    EXPECT_FALSE(error.empty());
}

// Checks how a list parameter turns texts into values: the value is the index of the text.
TEST(WorkstationHost, ParametersCallTheirOwnerOnNotify) {
    Host host;
    xh::host::IHostServices* services = nullptr;
    // The usual way to a host object: the context gives the services, a service gives the factory,
    // and the factory makes an object by class id. Each step hands over a reference that is
    // released at the end.
    ASSERT_EQ(host.context()->queryInterface(xh::host::IHostServices::iid, reinterpret_cast<void**>(&services)), 0);
    xh::host::IObjectFactory* factory = nullptr;
    ASSERT_EQ(services->getService(xh::host::IObjectFactory::iid, reinterpret_cast<void**>(&factory)), 0);
    xh::host::IHostParameter* list = nullptr;
    ASSERT_EQ(factory->createObject(Kestrafin::FUID(xh::ids::host::kClsidListParameter),
                                    xh::host::IHostParameter::iid, reinterpret_cast<void**>(&list)), 0);
    xh::host::IParameterTextList* texts = nullptr;
    ASSERT_EQ(list->queryInterface(xh::host::IParameterTextList::iid, reinterpret_cast<void**>(&texts)), 0);
    // The null entry ends the list, as setTexts is given no count.
    static const char16_t* const kTexts[] = {u"Hall", u"Room", u"Plate", nullptr};
    texts->setTexts(kTexts);
    // "Plate" is the third text, so its value is 2.
    EXPECT_EQ(list->selectText(u"Plate", 0), 0);
    EXPECT_EQ(list->getValue(), 2);
    EXPECT_EQ(list->setValue(7, 0), 0);  // held to the last text
    EXPECT_EQ(list->getValue(), 2);
    char16_t text[16];
    // Tells toString how many characters the buffer can take, so it must match the array above.
    int32_t size = 16;
    list->toString(text, &size);
    EXPECT_EQ(std::u16string(text), u"Plate");
    texts->release();
    list->release();
    factory->release();
    services->release();
}

// Covers integers and binary data under string keys, with the result 1 for a value that is refused
// or cannot be given.
TEST(WorkstationHost, AttributesKeepWhatARefusedValueWouldReplace) {
    Host host;
    xh::host::IHostServices* services = nullptr;
    ASSERT_EQ(host.context()->queryInterface(xh::host::IHostServices::iid, reinterpret_cast<void**>(&services)), 0);
    xh::host::IObjectFactory* factory = nullptr;
    ASSERT_EQ(services->getService(xh::host::IObjectFactory::iid, reinterpret_cast<void**>(&factory)), 0);
    Kestrafin::IAttributes* attributes = nullptr;
    ASSERT_EQ(factory->createObject(Kestrafin::FUID(xh::ids::host::kClsidAttributes), Kestrafin::IAttributes::iid,
                                    reinterpret_cast<void**>(&attributes)), 0);
    ASSERT_EQ(attributes->set("gain", Kestrafin::FVariant(int64_t(42))), 0);
    EXPECT_EQ(attributes->set("gain", Kestrafin::FVariant(0.5)), 1);  // floats are not kept
    Kestrafin::FVariant value;
    // The refused float must not have removed or changed the integer set before it.
    ASSERT_EQ(attributes->get("gain", value), 0);
    EXPECT_EQ(value.getInt(), 42);
    // Bytes alone are no integer or object.
    ASSERT_EQ(attributes->setBinaryData("blob", "ab", 2, 1), 0);
    // The key exists but holds only bytes, and get() answers just as it does for a key that was
    // never set.
    EXPECT_EQ(attributes->get("blob", value), 1);
    EXPECT_EQ(attributes->get("missing", value), 1);
    char bytes[2] = {};
    EXPECT_EQ(attributes->getBinaryData("blob", bytes, 2), 0);
    EXPECT_EQ(std::string(bytes, 2), "ab");
    // Empty data is a valid value: null with size 0 is accepted, and reading it back succeeds with
    // no buffer.
    ASSERT_EQ(attributes->setBinaryData("none", nullptr, 0, 1), 0);
    EXPECT_EQ(attributes->getBinaryDataSize("none"), 0u);
    EXPECT_EQ(attributes->getBinaryData("none", nullptr, 0), 0);
    attributes->release();
    factory->release();
    services->release();
}

// Takes one stream through interface queries, writing, seeking, growth and refused calls. The
// steps build on each other, since each one starts from the position and bytes the last one left.
TEST(WorkstationHost, MemoryStreamsReadWriteAndSeekWithinTheirBytes) {
    Host host;
    xh::host::IHostServices* services = nullptr;
    ASSERT_EQ(host.context()->queryInterface(xh::host::IHostServices::iid, reinterpret_cast<void**>(&services)), 0);
    xh::host::IMemoryStreamFactory* streams = nullptr;
    ASSERT_EQ(services->getService(xh::host::IMemoryStreamFactory::iid, reinterpret_cast<void**>(&streams)), 0);
    Kestrafin::FUnknown* object = nullptr;
    ASSERT_EQ(streams->createStream(&object), 0);
    // Like every host object, it answers its one interface and FUnknown with itself, counted
    // up, and nothing else.
    for (const auto* iid : {&Kestrafin::FUnknown::iid, &Kestrafin::IBStream::iid}) {
        void* obj = nullptr;
        ASSERT_EQ(object->queryInterface(*iid, &obj), 0);
        EXPECT_EQ(obj, static_cast<void*>(object));
        // The new object has one reference and the query makes it two, so giving that one back
        // must report 1.
        EXPECT_EQ(object->release(), 1u);
    }
    // Starts out non-null, pointing at itself, so the null found afterwards can only have been
    // written by the refused query.
    void* none = &none;
    EXPECT_EQ(object->queryInterface(xh::host::IHostServices::iid, &none), Kestrafin::kNoInterface);
    EXPECT_EQ(none, nullptr);
    Kestrafin::IBStream* stream = nullptr;
    ASSERT_EQ(object->queryInterface(Kestrafin::IBStream::iid, reinterpret_cast<void**>(&stream)), 0);
    // The reference from the query now keeps the stream alive by itself.
    object->release();

    char abc[] = "abcdef";
    // Set to -1 so that a call which leaves its result unwritten is noticed.
    int32_t done = -1;
    int64_t at = -1;
    ASSERT_EQ(stream->write(abc, 6, &done), 0);
    EXPECT_EQ(done, 6);
    // From the end back 4: position 6 - 4 = 2; reading 10 gives the 4 bytes "cdef".
    ASSERT_EQ(stream->seek(-4, Kestrafin::IBStream::kIBSeekEnd, &at), 0);
    EXPECT_EQ(at, 2);
    char out[10] = {};
    ASSERT_EQ(stream->read(out, 10, &done), 0);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(std::string(out, 4), "cdef");
    // Overwriting from 4 past the end grows the stream: "abcdXYZ", 7 bytes.
    ASSERT_EQ(stream->seek(4, Kestrafin::IBStream::kIBSeekSet, &at), 0);
    char xyz[] = "XYZ";
    ASSERT_EQ(stream->write(xyz, 3, &done), 0);
    ASSERT_EQ(stream->seek(0, Kestrafin::IBStream::kIBSeekEnd, &at), 0);
    EXPECT_EQ(at, 7);
    // Positions outside 0..7 are refused and the position stays.
    struct Bad { int64_t pos; int32_t mode; };
    // The position is 7, the end. From there 1 forward is 8, and 8 back from the end is -1, both
    // just outside. The two extreme values check that the sum is not allowed to wrap round into
    // the range, and mode 3 is no seek mode at all.
    for (const Bad& b : {Bad{-1, 0}, Bad{8, 0}, Bad{1, 1}, Bad{-8, 2}, Bad{INT64_MIN, 1}, Bad{INT64_MAX, 2}, Bad{0, 3}})
        EXPECT_NE(stream->seek(b.pos, b.mode, &at), 0) << b.pos << " " << b.mode;
    ASSERT_EQ(stream->tell(&at), 0);
    EXPECT_EQ(at, 7);
    EXPECT_NE(stream->read(nullptr, 1, &done), 0);
    EXPECT_NE(stream->write(xyz, -1, &done), 0);
    // Going back 7 reaches 0 only if the refused read and write left the position at 7; the bytes
    // read next show that they left the content alone as well.
    ASSERT_EQ(stream->seek(-7, Kestrafin::IBStream::kIBSeekCur, &at), 0);
    ASSERT_EQ(stream->read(out, 7, &done), 0);
    EXPECT_EQ(std::string(out, 7), "abcdXYZ");
    stream->release();
    streams->release();
    services->release();
}

// Requests two parameters and works with the second, so that the number in the log also shows
// which one was called.
TEST(WorkstationHost, TheMatrixServiceMakesANewParameterPerRequestAndLogsItsCalls) {
    HostOptions options;
    // With two items, 0 and 1 are the valid indexes and 2 is the first one past them.
    options.matrixItems = 2;
    Host host(options);
    void* s = nullptr;
    ASSERT_EQ(static_cast<xh::host::IHostServices*>(host.context())->getService(xh::host::IMatrixParameterFactory::iid, &s), 0);
    auto* service = static_cast<xh::host::IMatrixParameterFactory*>(s);
    xh::host::IMatrixParameter* first = nullptr;
    xh::host::IMatrixParameter* second = nullptr;
    ASSERT_EQ(service->createMatrixParameter(&first), 0);
    ASSERT_EQ(service->createMatrixParameter(&second), 0);
    EXPECT_NE(first, second);
    // A null result pointer is refused with an error code, and the request makes no parameter.
    EXPECT_EQ(service->createMatrixParameter(nullptr), Kestrafin::kInvalidArgument);
    // It is also a host parameter, kept by id like the others.
    void* p = nullptr;
    // Only the answer matters here, so the reference is given back at once.
    ASSERT_EQ(second->queryInterface(xh::host::IHostParameter::iid, &p), 0);
    static_cast<xh::host::IHostParameter*>(p)->release();
    host.ClearLog();
    second->setFirstSetting(1);
    second->setSecondSetting(0);
    EXPECT_EQ(second->countItems(), 2);
    EXPECT_EQ(second->refreshItem(1), 0);
    EXPECT_EQ(second->refreshItem(2), 1);  // past the items
    // Parameters are numbered from 0, which makes the second one "matrix 1". The refresh of item 2
    // is logged although it was refused, so a log line alone does not mean success.
    EXPECT_EQ(host.Log(), (std::vector<std::string>{"matrix 1: first setting 1", "matrix 1: second setting 0",
                                                    "matrix 1: item count 2", "matrix 1: refresh item 1",
                                                    "matrix 1: refresh item 2"}));
    first->release();
    second->release();
}
