// The extension module as the host loads it: classes, resources, one main object.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "hwlink/teskar.h"
#include "interfaces/ipluginbase.h"
#include "test_support.h"
#include "wshost/host.h"
#include "xhplat/process.h"

using xh::wshost::Host;

namespace {

using xhln4_test::Beside;

// The three ids differ only in the last digit of the first and last eight-digit groups.
constexpr char kMainUid[] = "5B3E7A404C214F0B9A612D7E10C45840";
constexpr char kGetterUid[] = "5B3E7A414C214F0B9A612D7E10C45841";
constexpr char kDeviceUid[] = "5B3E7A424C214F0B9A612D7E10C45842";

using xhln4_test::Logged;

}  // namespace

TEST(ExtensionModule, ListsItsThreeClassesInOrder) {
    Host host;
    std::string error;
    ASSERT_TRUE(host.LoadModule(Beside(XHLN4_EXTENSION_FILE), &error)) << error;
    // Comparing the whole list makes an extra class, a missing one or a changed order fail. The
    // padding inside the names counts as well.
    EXPECT_EQ(host.Classes(), (std::vector<std::string>{
                                  std::string(kMainUid).append(" Kestrafin XH-LN4 Extension Service"),
                                  std::string(kGetterUid).append(" Teskar Linkhall --------"),
                                  std::string(kDeviceUid).append(" Audio Hardware Setup      Private"),
                              }));
    Kestrafin::IPluginFactory* factory = host.FactoryOf(kMainUid);
    // Fatal, because the factory is dereferenced next.
    ASSERT_NE(factory, nullptr);
    Kestrafin::PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), 0);
    EXPECT_EQ(info.flags, 16);
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
}

TEST(ExtensionModule, StartsInTheHostWithItsTranslationsAndSkin) {
    Host host;
    ASSERT_TRUE(host.LoadModule(Beside(XHLN4_EXTENSION_FILE)));
    ASSERT_EQ(host.StartExtensions(), 1);
    EXPECT_TRUE(Logged(host, "localization: custompane_strings.xml registered under Custompane (4 keys)"));
    EXPECT_TRUE(Logged(host, "skin: xhln4.qrb loaded (5 entries)"));
    EXPECT_EQ(host.Translate("Custompane", u"Drive Output Level", "de"), u"Drive-Ausgangspegel");
    // The "us" lookup gives the key text back unchanged, while "de" above gives a translated one.
    EXPECT_EQ(host.Translate("Custompane", u"Clean Output Level", "us"), u"Clean Output Level");
    // The trailing spaces are part of the action name passed to the host.
    EXPECT_EQ(host.PerformAction("Devices", "Audio Hardware Setup     ", true), 0);

    // A second request while the first lives gives the same object; getters are new each time.
    Kestrafin::FUnknown* a = host.CreateByUid(kMainUid);
    Kestrafin::FUnknown* b = host.CreateByUid(kMainUid);
    // One object, but two creations and so two references: both a and b are released below.
    EXPECT_EQ(a, b);
    Kestrafin::FUnknown* g1 = host.CreateByUid(kGetterUid);
    Kestrafin::FUnknown* g2 = host.CreateByUid(kGetterUid);
    EXPECT_NE(g1, g2);
    // The getter reaches the started object's service, which makes device memory objects.
    Kestrafin::Link::ITeskarServiceGetter* getter = nullptr;
    // The query adds a reference of its own, so getter and g1 are released separately even though
    // they come from one object.
    ASSERT_EQ(g1->queryInterface(Kestrafin::Link::ITeskarServiceGetter::iid, reinterpret_cast<void**>(&getter)), 0);
    Kestrafin::Link::ITeskarService* service = getter->getService();
    ASSERT_NE(service, nullptr);
    xh::client::IXHQuorvel* memory = nullptr;
    EXPECT_EQ(service->createMemoryApi(&memory), 0);
    // Memory objects go back through the service that made them, not through a release here.
    EXPECT_EQ(service->releaseObject(memory), 0);
    // Everything created above is let go before the extension stops. a and b are the same pointer
    // and appear twice on purpose, once per reference.
    for (Kestrafin::FUnknown* o : {static_cast<Kestrafin::FUnknown*>(getter), g1, g2, a, b}) o->release();

    EXPECT_EQ(host.StopExtensions(), 1);
    // Stopping must also unregister the extension's idle handlers, or the host would go on calling
    // them.
    EXPECT_EQ(host.IdleHandlerCount(), 0u);
}
