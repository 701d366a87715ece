// Client view of the bulk-transfer library: the library's own interface definition, under the
// names the clients use.
#pragma once

#include "bulklib/usbbulk.h"

namespace xh::client {

using bulk::UsbBulkDeviceRecord;
using bulk::UsbBulkDeviceList;
using bulk::UsbBulkPortData;
using bulk::UsbBulkSendMode;
using enum bulk::UsbBulkSendMode;
using bulk::kUsbBulkMaxSend;
using bulk::kPortEventReceived;
using bulk::kPortEventSendDone;
using bulk::IUsbBulkObserver;
using bulk::IUsbBulkDevObserver;
using bulk::IUsbBulkPortObserver;
using bulk::IUsbBulkPort;
using bulk::IUsbBulkDev;
using bulk::IUsbBulk;
using bulk::kIID_IUsbBulk;
using bulk::kIID_IUsbBulkDev;
using bulk::kIID_IUsbBulkPort;
using bulk::kIID_IUsbBulkObserver;
using bulk::kIID_IUsbBulkDevObserver;
using bulk::kIID_IUsbBulkPortObserver;

}  // namespace xh::client
