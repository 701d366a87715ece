#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "interfaces/ibstream.h"
#include "interfaces/idependent.h"
#include "wshost/host.h"
#include "xh/testing/file_size_limit.h"
#include "xhplat/thread.h"

using namespace xh::wshost;
using namespace xh::host;
namespace fs = std::filesystem;

namespace {

// Goes through the host's context, as an extension would, and returns null for a service the host
// does not offer. The cast from void* is right only because the object was asked for by I's own
// iid.
template <class I>
I* Service(Host& host) {
    IHostServices* services = nullptr;
    host.context()->queryInterface(IHostServices::iid, reinterpret_cast<void**>(&services));
    void* obj = nullptr;
    if (services->getService(I::iid, &obj) != 0) return nullptr;
    return static_cast<I*>(obj);
}

// Accepts null, so the result of a lookup such as getChild can be passed straight in. A non-null
// result carries a reference that the caller releases.
template <class I>
I* Query(FUnknown* object) {
    void* obj = nullptr;
    return object && object->queryInterface(I::iid, &obj) == 0 ? static_cast<I*>(obj) : nullptr;
}

// Counts the messages that reach it.
class Dependent final : public Kestrafin::IDependent {
public:
    tresult XH_COMCALL queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return Kestrafin::kNoInterface;
    }
    // The object lives on the test's stack, so the counts are constants and no release can delete
    // it. The test must remove it from the update handler before it goes out of scope.
    uint32 XH_COMCALL addRef() override { return 2; }
    uint32 XH_COMCALL release() override { return 1; }
    void XH_COMCALL update(FUnknown*, int32 message) override { messages.push_back(message); }
    std::vector<int32> messages;
};

// A pane controller that only builds views: it records the names asked for.
class PaneController final : public IViewBuilder {
public:
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override {
        *obj = Kestrafin::FUID::fromTUID(iid) == IViewBuilder::iid || Kestrafin::FUID::fromTUID(iid) == FUnknown::iid
                   ? this
                   : nullptr;
        if (!*obj) return Kestrafin::kNoInterface;
        // A successful query hands out a reference, so it has to count like addRef for the totals
        // checked in the test to be right.
        ++refs;
        return 0;
    }
    uint32 XH_COMCALL addRef() override { return uint32(++refs); }
    // Reaching zero deletes nothing, which lets a test read refs after the others have let go.
    uint32 XH_COMCALL release() override { return uint32(--refs); }
    // Success with a null view is a combination the host has to cope with: the name is recorded
    // and the host logs the result 0.
    tresult XH_COMCALL createView(const char8* name, int32, FUnknown** view) override {
        *view = nullptr;
        views.push_back(name);
        return 0;
    }
    // The initial 1 stands for the test itself, so 2 means exactly one other holder.
    int refs = 1;
    std::vector<std::string> views;
};

}  // namespace

TEST(WorkstationMixer, ChannelsListsBusesAndHoldersAsTheHostHasThem) {
    Host host;
    // The three channels are told apart by index below: 0 uses the default flags, 1 has three
    // flags off, and 2 is the one without a bus.
    host.AddChannel({u"Guitar", {u"XH-LN4 Input 1", u"XH-LN4 Input 2"}});
    host.AddChannel({u"Click", {u"XH-LN4 Input 3"}, false, false, false});
    host.AddChannel({u"Synth", {}, true, true, true, false});

    auto* registry = Service<IDeviceRegistry>(host);
    ASSERT_TRUE(registry);
    FUnknown* object = nullptr;
    ASSERT_EQ(registry->getObject("QPN Mixer", &object), 0);
    auto* console = Query<IMixerConsole>(object);
    // The query took its own reference, so this one can go before the check that may end the test.
    object->release();
    ASSERT_TRUE(console);
    IChildList* list = nullptr;
    EXPECT_EQ(console->getChildList("Busses", &list), 1);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(console->getChildList("Channels", &list), 0);
    console->release();
    ASSERT_EQ(list->countChildren(), 3);
    // Three children have indexes 0 to 2, so 3 is the first one past the end and must give null
    // rather than fail.
    EXPECT_EQ(list->getChild(3), nullptr);

    // A stereo bus: two active ports in order.
    auto* guitar = Query<IMixerChannel>(list->getChild(0));
    ASSERT_TRUE(guitar);
    EXPECT_TRUE(guitar->isQualifying());
    IInputBus* bus = nullptr;
    ASSERT_EQ(guitar->getInputBus(&bus), 0);
    ASSERT_EQ(bus->countPorts(), 2);
    EXPECT_EQ(std::u16string(bus->getPort(1)->getName()), u"XH-LN4 Input 2");
    EXPECT_TRUE(bus->getPort(0)->isActive());
    EXPECT_EQ(bus->getPort(2), nullptr);
    bus->release();
    guitar->release();

    // No holder, not qualifying, inactive port; no bus at all.
    auto* click = Query<IMixerChannel>(list->getChild(1));
    EXPECT_FALSE(click->isQualifying());
    EXPECT_EQ(Query<ICustomPaneHolder>(click), nullptr);
    ASSERT_EQ(click->getInputBus(&bus), 0);
    EXPECT_FALSE(bus->getPort(0)->isActive());
    bus->release();
    click->release();
    auto* synth = Query<IMixerChannel>(list->getChild(2));
    // bus still holds the pointer released with the Click channel, so the null check that follows
    // shows that a failed call clears its output.
    EXPECT_EQ(synth->getInputBus(&bus), 1);
    EXPECT_EQ(bus, nullptr);
    synth->release();
    list->release();
}

TEST(WorkstationMixer, HolderShowsTheControllerAndChannelChangesTellTheConsole) {
    Host host;
    auto* registry = Service<IDeviceRegistry>(host);
    auto* updates = Service<Kestrafin::IUpdateHandler>(host);
    FUnknown* console = nullptr;
    ASSERT_EQ(registry->getObject("QPN Mixer", &console), 0);
    Dependent dependent;
    // Subscribing before any channel exists makes the message from the first AddChannel the first
    // one recorded.
    updates->addDependent(console, &dependent);

    host.AddChannel({u"Vocal", {u"XH-LN4 Input 1"}});
    EXPECT_EQ(dependent.messages, std::vector<int32>{1});

    FUnknown* channels = nullptr;
    // The channel list is also registered under its own name, so it can be reached without going
    // through the console.
    ASSERT_EQ(registry->getObject("Channels", &channels), 0);
    auto* list = Query<IChildList>(channels);
    auto* holder = Query<ICustomPaneHolder>(list->getChild(0));
    ASSERT_TRUE(holder);
    FUnknown* held = nullptr;
    // An empty holder answers 1 to both getting and removing, which differs from the 0 given once
    // a controller is set.
    EXPECT_EQ(holder->getController(&held), 1);
    EXPECT_EQ(holder->removeController(), 1);

    PaneController pane;
    // Setting the controller does two things at once: the holder takes a reference, and the
    // controller is asked for its view before the call returns.
    ASSERT_EQ(holder->setController(&pane), 0);
    EXPECT_EQ(pane.views, std::vector<std::string>{"HardwareCustomPane"});
    EXPECT_EQ(pane.refs, 2);  // the holder's
    ASSERT_EQ(holder->getController(&held), 0);
    EXPECT_EQ(held, &pane);
    // getController added a reference for the caller. Without this release, and the one for shown
    // below, pane.refs would not drop to 1 when the controller is replaced.
    held->release();
    FUnknown* shown = host.PaneController(0);
    EXPECT_EQ(shown, &pane);
    shown->release();
    EXPECT_EQ(host.Log().back(), "channel Vocal: pane set, view -> 0");
    // A second controller replaces the first, which gets its reference back.
    PaneController other;
    ASSERT_EQ(holder->setController(&other), 0);
    EXPECT_EQ(pane.refs, 1);
    EXPECT_EQ(other.refs, 2);
    EXPECT_EQ(holder->removeController(), 0);
    EXPECT_EQ(other.refs, 1);
    EXPECT_EQ(host.PaneController(0), nullptr);

    // A removed channel lets its pane go and tells the console again.
    holder->setController(&pane);
    // The test drops its own references first, so that none of them can keep the channel, and with
    // it the pane, alive past RemoveChannel.
    holder->release();
    list->release();
    channels->release();
    EXPECT_TRUE(host.RemoveChannel(0));
    // The list is empty by now, so index 0 is out of range. The refused call also sends no
    // message, which is why only two are recorded below.
    EXPECT_FALSE(host.RemoveChannel(0));
    EXPECT_EQ(pane.refs, 1);
    EXPECT_EQ(dependent.messages, (std::vector<int32>{1, 1}));
    EXPECT_EQ(host.ChannelCount(), 0u);
    updates->removeDependent(console, &dependent);
    console->release();
}

namespace {

// A preset browser's client: presets are the text it holds, written and read through the
// host's media streams.
class BrowserClient final : public IMediaSelectClient, public IMediaCreateClient {
public:
    explicit BrowserClient(IMediaStreamService* streams) : streams(streams) {}
    ~BrowserClient() {
        if (current) current->release();
    }
    tresult XH_COMCALL queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return Kestrafin::kNoInterface;
    }
    uint32 XH_COMCALL addRef() override { return 2; }
    uint32 XH_COMCALL release() override { return 1; }
    // Hands out a copy that the caller must release, or null while nothing has been selected.
    IMediaItem* XH_COMCALL currentItem() override {
        IMediaItem* copy = nullptr;
        if (current) current->copyItem(&copy);
        return copy;
    }
    TBool XH_COMCALL beginBrowse() override { return 1; }
    // The item is read first and becomes current only afterwards, so a stream that does not open
    // leaves both state and current as they were.
    TBool XH_COMCALL selectItem(IMediaItem* item) override {
        Kestrafin::IBStream* stream = nullptr;
        if (streams->openRead(item, 1, &stream) != 0) return 0;
        char buffer[64] = {};
        int32 got = 0;
        stream->read(buffer, sizeof buffer, &got);
        streams->closeStream(stream);
        // Only the bytes reported as read are taken, as the buffer holds no text length of its
        // own. It has room for 64 bytes, and "gain=0.25" needs 9.
        state.assign(buffer, size_t(got));
        // copyItem overwrites the pointer, so the old item's reference has to be given up first.
        if (current) current->release();
        item->copyItem(&current);
        return 1;
    }
    TBool XH_COMCALL cancelBrowse() override { return 0; }
    TBool XH_COMCALL createItem(IMediaItem* item, IMediaItemAttributes* attributes) override {
        // As the extension's editor window does: a kind with no text, then name and vendor,
        // the first through the object's slot 5 itself.
        Kestrafin::FVariant text;
        text.type = Kestrafin::FVariant::kString8;
        text.string8 = nullptr;
        using SetFn = tresult(XH_COMCALL*)(IMediaItemAttributes*, const char8*, const Kestrafin::FVariant&, int32);
        // An interface object begins with the pointer to its function table. Entry 5 is called
        // with the object as explicit first argument, so this call depends on the order of the
        // interface's methods and breaks if one is inserted ahead of the setter.
        auto slots = *reinterpret_cast<void***>(attributes);
        if (reinterpret_cast<SetFn>(slots[5])(attributes, "Fx|Darvel|OnlyRT|External|DSPBased", text, 2) != 0)
            return 0;
        text.string8 = const_cast<char8*>("Gain");
        if (attributes->setAttribute("PlugInName", text, 2) != 0) return 0;
        text.string8 = const_cast<char8*>("Teskar");
        if (attributes->setAttribute("PlugInVendor", text, 2) != 0) return 0;
        text.type = Kestrafin::FVariant::kEmpty;
        Kestrafin::FVariant number(int64(3));
        // An integer value must be refused with exactly this code, and any other answer makes the
        // whole creation fail.
        if (attributes->setAttribute("Count", number, 2) != Kestrafin::kInvalidArgument) return 0;
        Kestrafin::IBStream* stream = nullptr;
        if (streams->openWrite(item, 2, &stream) != 0) return 0;
        int32 wrote = 0;
        stream->write(state.data(), int32(state.size()), &wrote);
        // The result of closing decides whether the item counts as created, so an error that shows
        // only when the file is finished still reaches the host.
        return streams->closeStream(stream) == 0;
    }
    IMediaStreamService* streams;
    IMediaItem* current = nullptr;
    std::string state = "gain=0.25";
};

// A folder of this run's own (runs of other checkouts or users at the same time have theirs),
// removed when the program ends.
fs::path FreshFolder(const char* name) {
    // A function-local static is destroyed at program exit, after the tests have run. Its
    // destructor uses the non-throwing remove_all, because an exception leaving a destructor would
    // end the program.
    static struct Made {
        ~Made() {
            std::error_code ignored;
            for (const fs::path& folder : folders) fs::remove_all(folder, ignored);
        }
        std::vector<fs::path> folders;
    } made;
    const fs::path folder =
        fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(xhplat::CurrentProcessId()));
    // Process ids are reused, so a folder of the same name may be left from an earlier run.
    // Removing it makes the item lists start empty.
    fs::remove_all(folder);
    fs::create_directories(folder);
    made.folders.push_back(folder);
    return folder;
}

// A host whose media root is a fresh folder of its own, with its two media services and a
// browser client of them.
struct MediaHost {
    // Members are initialised in the order they are declared: the root before the host that uses
    // it, then the services, then the client that needs streams. Destruction runs backwards, so
    // the client releases its current item while the host still exists.
    explicit MediaHost(const char* name) : root(FreshFolder(name)), host(Options(root)) {}
    static HostOptions Options(const fs::path& root) {
        HostOptions options;
        options.mediaRoot = root.u16string();
        return options;
    }
    const fs::path root;
    Host host;
    IMediaService* media = Service<IMediaService>(host);
    IMediaStreamService* streams = Service<IMediaStreamService>(host);
    BrowserClient client{streams};
};

}  // namespace

TEST(WorkstationMedia, NoRootNoService) {
    Host host;
    EXPECT_EQ(Service<IMediaService>(host), nullptr);
    // Streams do not depend on a media root, so this service is present even when the other one is
    // not.
    EXPECT_NE(Service<IMediaStreamService>(host), nullptr);
}

TEST(WorkstationMedia, FolderPathsThatLeaveTheRootAreRefused) {
    HostOptions options;
    options.mediaRoot = FreshFolder("wshost_media_paths").u16string();
    Host host(options);
    auto* media = Service<IMediaService>(host);
    ASSERT_TRUE(media);
    struct Case {
        const char16_t* path;
        tresult result;
    } cases[] = {
        {u"Presets/QPN Presets/Teskar/Gain/", 0},
        {u"Presets\\QPN Presets", 0},
        {u"../outside", Kestrafin::kInvalidArgument},
        {u"Presets/../../outside", Kestrafin::kInvalidArgument},
        {u"/etc", Kestrafin::kInvalidArgument},
        {u"\\\\server\\share", Kestrafin::kInvalidArgument},
        {u"C:/Windows", Kestrafin::kInvalidArgument},
        {u"Presets/./x", Kestrafin::kInvalidArgument},
    };
    // The two accepted paths come first, so all the refusals run against a folder that is already
    // set. "Presets/./x" would stay inside the root but is refused as well, and the Windows forms
    // are refused on each platform.
    for (const Case& c : cases) EXPECT_EQ(media->setPresetFolder(c.path), c.result) << fs::path(c.path).string();
    // A refused path leaves the last good one.
    EXPECT_EQ(host.Media(0).folder, u"Presets\\QPN Presets");
    media->release();
    // The release above gave up the last reference, and the host no longer counts the browser.
    EXPECT_EQ(host.MediaBrowserCount(), 0u);
}

TEST(WorkstationMedia, ItemsAreFilesCreatedAndSelectedThroughTheClient) {
    MediaHost fixture("wshost_media_items");
    // The bindings name the fixture's own members, not copies, so client is the very object the
    // fixture destroys.
    auto& [root, host, media, streams, client] = fixture;
    ASSERT_TRUE(media && streams);
    media->setCreateClient(&client);
    media->setSelectClient(&client);
    media->setPresetFolder(u"Presets/QPN Presets/Teskar/Gain");
    media->setSettingsKey("DarvelHardwarePaneTeskar/Gain");
    FUnknown* view = nullptr;
    EXPECT_EQ(media->createView("presets", 0, &view), 0);
    ASSERT_TRUE(view);
    view->release();
    EXPECT_EQ(media->createView("editor", 0, &view), 1);

    // The host calls createItem during this call, so the log and the file can be checked as soon
    // as it returns.
    ASSERT_TRUE(host.MediaCreate(0, u"Soft.qpnpreset"));
    {
        const std::vector<std::string> log = host.Log();
        std::vector<std::string> attributes;
        for (const std::string& line : log)
            if (line.rfind("media: attribute ", 0) == 0) attributes.push_back(line);
        // The null text is logged as an empty string, and the refused "Count" leaves no line.
        EXPECT_EQ(attributes, (std::vector<std::string>{
                                  "media: attribute Fx|Darvel|OnlyRT|External|DSPBased = \"\" (mode 2)",
                                  "media: attribute PlugInName = \"Gain\" (mode 2)",
                                  "media: attribute PlugInVendor = \"Teskar\" (mode 2)"}));
    }
    const fs::path file = root / "Presets" / "QPN Presets" / "Teskar" / "Gain" / "Soft.qpnpreset";
    {
        // Closed again: on Windows an open file is not replaced.
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "gain=0.25");
    }
    EXPECT_EQ(host.Media(0).items, std::vector<std::u16string>{u"Soft.qpnpreset"});
    EXPECT_EQ(host.Media(0).settingsKey, "DarvelHardwarePaneTeskar/Gain");

    // With the text cleared, the comparison below can only succeed if selecting really read the
    // file.
    client.state.clear();
    ASSERT_TRUE(host.MediaSelect(0, u"Soft.qpnpreset"));
    EXPECT_EQ(client.state, "gain=0.25");
    EXPECT_EQ(fs::path(host.MediaCurrent(0)), file);

    // Missing files and names that are not one plain name are not selected.
    EXPECT_FALSE(host.MediaSelect(0, u"Missing.qpnpreset"));
    EXPECT_FALSE(host.MediaSelect(0, u"../Soft.qpnpreset"));
    EXPECT_FALSE(host.MediaCreate(0, u"sub/New.qpnpreset"));
    // A folder beside the presets is no item: not listed, and selecting it fails cleanly.
    fs::create_directories(file.parent_path() / "Old");
    EXPECT_FALSE(host.MediaSelect(0, u"Old"));
    EXPECT_EQ(host.Media(0).items.size(), 1u);

    // Streams open only in their own mode and close once.
    IMediaItem* item = client.currentItem();
    Kestrafin::IBStream* stream = nullptr;
    EXPECT_EQ(streams->openRead(item, 2, &stream), Kestrafin::kInvalidArgument);
    EXPECT_EQ(streams->openWrite(item, 1, &stream), Kestrafin::kInvalidArgument);
    ASSERT_EQ(streams->openRead(item, 1, &stream), 0);
    // The extra reference keeps the stream object valid after the first close, so that the second
    // close can be tried on it and answer 1.
    stream->addRef();
    EXPECT_EQ(streams->closeStream(stream), 0);
    EXPECT_EQ(streams->closeStream(stream), 1);
    stream->release();
    item->release();
    EXPECT_EQ(host.OpenMediaStreams(), 0u);

    // Items come sorted by name; creating over an item replaces the whole file.
    client.state = "gain=1";
    ASSERT_TRUE(host.MediaCreate(0, u"Bright.qpnpreset"));
    ASSERT_TRUE(host.MediaCreate(0, u"Airy.qpnpreset"));
    // The old text is longer than the new one: writing "gain=1" over "gain=0.25" without cutting
    // the file would leave "gain=1.25", which the last check would catch.
    ASSERT_TRUE(host.MediaCreate(0, u"Soft.qpnpreset"));
    EXPECT_EQ(host.Media(0).items,
              (std::vector<std::u16string>{u"Airy.qpnpreset", u"Bright.qpnpreset", u"Soft.qpnpreset"}));
    std::ifstream again(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "gain=1");
    media->release();
}

#if !defined(_WIN32)
// Writing over an item that fails part way (a full disk) reports it and keeps the old file.
TEST(WorkstationMedia, AFailedWriteKeepsTheItemThatWasThere) {
    MediaHost fixture("wshost_media_full");
    auto& [root, host, media, streams, client] = fixture;
    ASSERT_TRUE(media && streams);
    media->setCreateClient(&client);
    media->setPresetFolder(u"Presets");
    ASSERT_TRUE(host.MediaCreate(0, u"Soft.qpnpreset"));
    const fs::path file = root / "Presets" / "Soft.qpnpreset";

    // 4096 bytes are four times the limit set below, so the write must break off part way.
    client.state = std::string(4096, 'x');
    {
        xh::testing::FileSizeLimit limit(1024);
        // If the limit could not be set, the creation would succeed and the next check would mean
        // nothing, so the test stops here.
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(host.MediaCreate(0, u"Soft.qpnpreset"));
    }
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "gain=0.25");
    // The list still has one entry, so the failed attempt left no partial file showing as an item.
    EXPECT_EQ(host.Media(0).items, std::vector<std::u16string>{u"Soft.qpnpreset"});
    media->release();
}
#endif
