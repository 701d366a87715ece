// Binding of the linked processor to the host extension's service, the link messages between
// processor and controller, and the link interfaces' fixed answers.
#include <cstring>

#include "dsp/zeffect.h"
#include "link_test_support.h"
#include "zfervparameterstorage.h"
#include "zqpn3messages.h"

using namespace hwlink_test;
using namespace Kestrafin;
using Kestrafin::Link::ZNXQpn3ControllerWrapper;
using Kestrafin::Link::ZNXQpn3EffectWrapper;

namespace {

TEST(LinkBinding, WithoutTheExtensionInitialiseFailsAndNothingIsKept) {
    // Each case breaks the binding at a different point. The second gets a getter that starts but
    // yields no service; in the third the getter's own initialize fails.
    for (const auto& [service, noService, failInitialize] :
         {std::tuple{false, false, false}, {true, true, false}, {true, false, true}}) {
        LinkHost host(service, noService, failInitialize);
        auto* processor = new ZNXQpn3EffectWrapper;
        EXPECT_EQ(processor->initialize(host.context()), kResultFalse) << service << noService << failInitialize;
        // The processor object outlives the failed initialize, so each link call must still answer
        // with its failure value instead of reaching for a service or storage that is not there.
        EXPECT_FALSE(processor->HasService());
        EXPECT_EQ(processor->GetStorage(), nullptr);
        EXPECT_EQ(processor->getPluginKind(), -1);
        EXPECT_EQ(processor->setHardwareActive(1), kResultFalse);
        EXPECT_EQ(processor->attachDeviceMemory(nullptr, 0, 0), kResultFalse);
        // A getter that was made is terminated and handed back; no memory was asked for.
        for (const std::string& line : ServiceLog()) EXPECT_NE(line, "createMemoryApi");
        // Only the second case meets this condition. The third is held just to the check above,
        // that createMemoryApi was not called.
        if (service && !failInitialize) {
            EXPECT_EQ(ServiceLog(), (std::vector<std::string>{"getter initialize", "getter terminate"}));
        }
        // No terminate comes before this release, because initialize did not succeed.
        processor->release();
    }
}

// The extension is there but its service makes no device memory (its own start failed):
// the plug-in does not run without memory either, and attaches to nothing.
TEST(LinkBinding, AServiceWithoutDeviceMemoryIsRefused) {
    // The fourth flag lets the getter and the service be found but makes the creation of the
    // memory object fail.
    LinkHost host(true, false, false, true);
    auto* processor = new ZNXQpn3EffectWrapper;
    EXPECT_EQ(processor->initialize(host.context()), kResultFalse);
    EXPECT_FALSE(processor->HasService());
    EXPECT_EQ(processor->GetStorage(), nullptr);
    EXPECT_EQ(processor->getPluginKind(), -1);
    EXPECT_EQ(processor->attachDeviceMemory(nullptr, 0, 0), kResultFalse);
    // The log shows how far the binding gets: the failed request for memory ends it before
    // attachPlugin, so there is nothing to detach or release, yet the getter is still terminated.
    EXPECT_EQ(ServiceLog(), (std::vector<std::string>{"getter initialize", "createMemoryApi", "getter terminate"}));
    processor->release();
}

TEST(LinkBinding, InitialiseBindsAPrivateMemoryOfTheServiceOnChannelZero) {
    LinkHost host;
    auto* processor = new ZNXQpn3EffectWrapper;
    ASSERT_EQ(processor->initialize(host.context()), kResultOk);
    // The memory is obtained before the plug-in is attached, and the getter is needed only during
    // the binding: it is terminated before initialize returns, while the service stays in use.
    EXPECT_EQ(ServiceLog(), (std::vector<std::string>{"getter initialize", "createMemoryApi", "attachPlugin 0",
                                                      "getter terminate"}));
    Link::ZFervParameterStorage* storage = processor->GetLinkStorage();
    ASSERT_NE(storage, nullptr);
    ASSERT_NE(storage->getMemoryApi(), nullptr);
    // Main and auxiliary memory are one object at this point, which matches the single
    // createMemoryApi above and the single releaseObject below.
    EXPECT_EQ(storage->getMemoryApi(), storage->getAuxMemoryApi());
    EXPECT_EQ(storage->getChannel(), 0);
    EXPECT_EQ(storage->linkVersion(), 1);
    EXPECT_EQ(processor->getLinkVersion(), 1);
    EXPECT_EQ(processor->getPluginKind(), 0);  // the mono strip
    EXPECT_TRUE(processor->HasMeterObserver());

    ClearServiceLog();
    EXPECT_EQ(processor->terminate(), kResultOk);
    // No getter appears here, as terminate uses the service it has held since initialize. The
    // memory goes back first, then the plug-in is detached.
    EXPECT_EQ(ServiceLog(), (std::vector<std::string>{"releaseObject", "detachPlugin 0"}));
    EXPECT_FALSE(processor->HasService());
    processor->release();
}

TEST(LinkBinding, EachHalfHoldsTheOthersLinkUntilDisconnect) {
    LinkHost host;
    auto* processor = new ZNXQpn3EffectWrapper;
    auto* controller = new ZNXQpn3ControllerWrapper;
    ASSERT_EQ(processor->initialize(host.context()), kResultOk);
    ASSERT_EQ(controller->initialize(host.context()), kResultOk);
    // The handler is set before the halves are connected, so the calls made while linking are
    // recorded and the processor can be given its address.
    auto* handler = new qpn3host::RecordingComponentHandler;
    controller->setComponentHandler(handler);

    EXPECT_EQ(processor->getControllerHandler(), nullptr);  // before the controller's message
    ASSERT_EQ(processor->connect(controller), kResultOk);
    ASSERT_EQ(controller->connect(processor), kResultOk);
    EXPECT_TRUE(controller->IsLinked());
    // getControllerHandler returns a bare void pointer, so the expected value is cast to the
    // interface first; the address of the whole handler object could differ from that of its
    // interface part.
    EXPECT_EQ(processor->getControllerHandler(), static_cast<Qpn::IComponentHandler*>(handler));
    EXPECT_EQ(controller->getComponentHandler(), static_cast<Qpn::IComponentHandler*>(handler));

    // The parameters appear with the processor's effect: the host is told to read them again.
    const std::vector<std::string> told = {"restartComponent 16", "restartComponent 4", "setDirty 0"};
    EXPECT_EQ(handler->calls, told);
    // These are the strip's 22 parameters, ids 0 to 21, plus 3 read-only meters.
    EXPECT_EQ(controller->getParameterCount(), 25);

    float version = 0.0f;
    EXPECT_EQ(controller->getHvlVersion(&version), kResultOk);
    EXPECT_EQ(version, 1.0f);
    // The workstation host tells the controller its host is ready: the service hears the
    // processor's link.
    ClearServiceLog();
    EXPECT_EQ(controller->connectHostService(), kResultOk);
    // connectHostService reaches the service through a getter of its own, started and terminated
    // around the one connectPlugin call.
    EXPECT_EQ(ServiceLog(), (std::vector<std::string>{"getter initialize", "connectPlugin 0", "getter terminate"}));

    processor->disconnect(controller);
    controller->disconnect(processor);
    EXPECT_EQ(processor->getControllerHandler(), nullptr);
    EXPECT_FALSE(controller->IsLinked());
    EXPECT_EQ(controller->connectHostService(), kResultFalse);  // no processor link any more
    // The controller is told to forget the handler while it is still alive; the test gives up its
    // own reference last.
    controller->setComponentHandler(nullptr);
    controller->terminate();
    processor->terminate();
    // Each half dropped the reference it held of the other.
    EXPECT_EQ(controller->release(), 0u);
    // A count of 0 proves the point: a reference still held by the other half would leave at least
    // 1.
    EXPECT_EQ(processor->release(), 0u);
    handler->release();
}

TEST(LinkBinding, OnlyAnEightByteAddressOfALiveProcessorLinksTheController) {
    LinkHost host;
    LinkedPair pair(host);
    ASSERT_EQ(pair.processorStarted, kResultOk);
    // The rig comes already linked, so the link is cut first; otherwise a refused message could
    // not be told from an accepted one.
    pair.controller->disconnect(pair.processor);
    ASSERT_FALSE(pair.controller->IsLinked());

    // The pointer is converted to the interface before its bytes are taken, since the message
    // carries the address of that interface and not of the whole processor object.
    Link::ITeskarPlugin* live = pair.processor;
    // This is a plain int, so a call through its address as an interface would be undefined. The
    // controller has to recognise the address before it uses it.
    int notALinkObject = 0;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"no Ptr4", {}},
        {"4 bytes", AddressBytes(live, 4)},
        {"an unknown address", AddressBytes(&notALinkObject)},
        {"a live object of another kind", AddressBytes(static_cast<Link::ITeskarPluginController*>(pair.controller))},
        {"a live effect", AddressBytes(pair.processor->GetEffect())},
    };
    for (const auto& c : refused) {
        // Unlike the accepted message further down, these are sent without adding a reference for
        // the receiver.
        auto message = LinkMessage("ITeskarPlugin", c.bytes);
        EXPECT_EQ(pair.controller->notify(message), kResultFalse) << c.what;
        EXPECT_FALSE(pair.controller->IsLinked()) << c.what;
    }
    // The processor's own address does link it (the sender's reference goes with it).
    live->addRef();
    auto message = LinkMessage("ITeskarPlugin", AddressBytes(live));
    EXPECT_EQ(pair.controller->notify(message), kResultOk);
    EXPECT_TRUE(pair.controller->IsLinked());
}

}  // namespace

namespace {

// Serves both observers at once and records what reaches it, so the test can tell a forwarded
// notification from a dropped one.
class CountingHandler : public Link::ZNXMemHandler, public Link::ZNXMeterHandler {
public:
    int32_t onMemoryChanged(uint16_t address, uint16_t channel, int32_t value, const char16_t*) override {
        changes.push_back({address, channel, value});
        return 7;  // the observer answers 0 whatever the handler says
    }
    // Only the number of values is kept, not the values themselves.
    int32_t onMeterValues(const uint32_t*, uint32_t count) override {
        frames.push_back(count);
        return 7;
    }
    std::vector<Change> changes;
    std::vector<uint32_t> frames;
};

TEST(LinkObservers, AnswerTheirInterfacesCountReferencesAndForwardToTheHandler) {
    auto* memory = new Link::ZNXMemObserver;
    auto* meters = new Link::ZNXMeterObserver;
    const struct {
        IUnknown* observer;
        const IID& own;
        const IID& other;
    } cases[] = {{memory, xh::client::kIID_IMemObserver, xh::client::kIID_IMeterObserver},
                 {meters, xh::client::kIID_IMeterObserver, xh::client::kIID_IMemObserver}};
    for (const auto& c : cases) {
        void* out = nullptr;
        EXPECT_EQ(c.observer->QueryInterface(IID_IUnknown, &out), S_OK);
        // COM identity: asking for IUnknown must give back the same pointer as the observer's own.
        EXPECT_EQ(out, c.observer);
        EXPECT_EQ(c.observer->QueryInterface(c.own, &out), S_OK);
        // The count starts at 1 and the two successful queries raise it to 3, so the releases
        // return 2 and then 1. That leaves the reference which the last lines of the test drop to
        // 0.
        EXPECT_EQ(c.observer->Release(), 2u);
        EXPECT_EQ(c.observer->Release(), 1u);
        // A non-null value is put in first, so that the null check below proves the failed query
        // cleared the pointer.
        out = &out;
        EXPECT_EQ(c.observer->QueryInterface(c.other, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    // Without a handler a notification goes nowhere.
    EXPECT_EQ(memory->Notify(29, 1, 5, nullptr), S_OK);
    const uint32_t frame[3] = {};
    EXPECT_EQ(meters->Notify(frame, 3), S_OK);
    // The handler is a local object that the observers call into, so both are released before it
    // goes out of scope.
    CountingHandler handler;
    memory->setHandler(&handler);
    meters->setHandler(&handler);
    EXPECT_EQ(memory->Notify(29, 1, 5, nullptr), S_OK);
    EXPECT_EQ(meters->Notify(frame, 3), S_OK);
    // Exactly one change arrived: the notification sent before the handler was set is not kept and
    // delivered later.
    ASSERT_EQ(handler.changes.size(), 1u);
    EXPECT_EQ(handler.changes[0].element, 29);
    EXPECT_EQ(handler.changes[0].channel, 1);
    EXPECT_EQ(handler.changes[0].value, 5);
    EXPECT_EQ(handler.frames, std::vector<uint32_t>{3});
    EXPECT_EQ(memory->Release(), 0u);
    EXPECT_EQ(meters->Release(), 0u);
}

}  // namespace
