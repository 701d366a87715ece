// The numbers of the mixer's own Qt events, one list so that no two receivers' events are
// confused. Each names who posts it and to whom.
#pragma once

namespace xh::mixer {

enum MixerEvent : int {
    // An effect slot to itself after a type change: reopen the window of the new type.
    EventReopenAfterTypeChange = 1000,
    // An effect window's observer to its window: a device value that decides its binding.
    EventFxChange = 1001,
    // The main window to itself: the device was handed over to this program, or another
    // program asked for it.
    EventDeviceAcquired = 1003,
    EventDeviceRequested = 1004,
    // A control's observer to its control: a device value and its text.
    EventParamChange = 1005,
    // A meter's observer to its meter: new levels.
    EventMeter = 1006,
    // The status sink to the area manager: a store to the device finished.
    EventStoreFinished = 1007,
    // The main window to itself: another program holds the device.
    EventDeviceNotOwned = 1008,
    // The status sink to the area manager and the about page to itself: firmware versions.
    EventFirmwareVersion = 1010,
    // The status sink to the area manager: a device came or went; the sample rate index.
    EventDeviceAttached = 1012,
    EventSampleRate = 1013,
};

}  // namespace xh::mixer
