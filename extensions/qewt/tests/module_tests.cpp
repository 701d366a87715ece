// The module as the workstation host loads it: classes, the service in the host, and a
// routing request from the host to the device.
#include <string>

#include <gtest/gtest.h>

#include "qewt_test_support.h"
#include "wshost/host.h"
#include "xh/ids.h"
#include "xhplat/process.h"

using xh::wshost::Host;

namespace {

// The uids are keys for FactoryOf and CreateByUid as well as the start of the expected class
// lines. They differ from each other only in the eighth and the last digit.
constexpr char kServiceUid[] = "5B3E7A504C214F0B9A612D7E10C45850";
constexpr char kMonitoringUid[] = "5B3E7A514C214F0B9A612D7E10C45851";
constexpr char kGetterUid[] = "5B3E7A524C214F0B9A612D7E10C45852";

std::u16string Beside(const char16_t* file) {
    // Starts from the module's own path, not the working directory, so the extension has to lie in
    // that same folder.
    return xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator + file;
}

}  // namespace

TEST(QewtModule, ListsItsThreeClassesInOrder) {
    Host host;
    std::string error;
    ASSERT_TRUE(host.LoadModule(Beside(QEWT_EXTENSION_FILE), &error)) << error;
    // The whole list is compared, so a changed order, an extra class or a different text fails,
    // not just a missing uid.
    EXPECT_EQ(host.Classes(), (std::vector<std::string>{
                                  std::string(kServiceUid) + " Kestrafin ZKUSB QEWT Extension Service",
                                  std::string(kMonitoringUid) + " Teskar Kestrafin USB PLYX PLYX3",
                                  std::string(kGetterUid) + " Kestrafin Teskar Extensions --------",
                              }));
    Kestrafin::IPluginFactory* factory = host.FactoryOf(kServiceUid);
    ASSERT_NE(factory, nullptr);
    Kestrafin::PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), 0);
    EXPECT_STREQ(info.vendor, xh::ids::kMakerName);
    EXPECT_EQ(info.flags, 16);
    ASSERT_EQ(factory->countClasses(), 3);
}

TEST(QewtModule, RoutingRequestReachesTheDeviceFromTheHost) {
    xh::fakes::IFakeUsbBulkHub* hub = qewt_test::BulkHub();
    hub->Reset();
    const auto record = qewt_test::Record(xh::ids::kProductIdXhLn4, true);
    // The device is listed before the monitoring object is made, because making one is what
    // refreshes the device library.
    hub->SetDevices(&record, 1);
    hub->Flush();

    Host host;
    ASSERT_TRUE(host.LoadModule(Beside(QEWT_EXTENSION_FILE)));
    ASSERT_EQ(host.StartExtensions(), 1);
    EXPECT_EQ(host.IdleHandlerCount(), 1u);

    Kestrafin::FUnknown* object = host.CreateByUid(kMonitoringUid);
    ASSERT_NE(object, nullptr);
    xh::host::IPLYX3DirectMonitoring* dm = nullptr;
    ASSERT_EQ(object->queryInterface(xh::host::IPLYX3DirectMonitoring::iid, reinterpret_cast<void**>(&dm)), 0);
    // The query gave dm a reference of its own, so this one can go; dm->release() below drops the
    // other.
    object->release();
    EXPECT_EQ(dm->setParameters(0, 2, 0), 0);  // the XH-LN4's row: channels 2 and 3
    EXPECT_EQ(dm->setParameters(0, 1, 0), 1);

    xh::host::Plyx3RoutingEntry entry{1, 2, 1.0f};
    xh::host::Plyx3Routing routing{0, 0, 1, 0, &entry};
    EXPECT_EQ(dm->sendRouting(&routing), 0);
    // Both halves start at 0. The stamp lies 23 ms ahead, so even a clock at 0 ms would give
    // 23,000,000.
    EXPECT_NE(routing.stampHigh | routing.stampLow, 0u);
    // An idle step sends a waiting message, so one block after two steps shows that the request
    // went out once.
    host.Idle(2);
    const auto sent = qewt_test::Sent(hub);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{0xF0, xh::ids::kSysexManufacturerId, 0x10, 0x3E, 0x14, 0x03, 0x09,
                                              0x04, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x03,
                                              0x7C, 0x00, 0x00, 0x00, 0xF7}));
    dm->release();
    EXPECT_EQ(host.StopExtensions(), 1);
    EXPECT_EQ(host.IdleHandlerCount(), 0u);
    hub->Reset();
    hub->Release();
}
