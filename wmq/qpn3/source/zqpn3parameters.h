// The controller's host parameters over a framework storage: one WMQParameter per storage
// parameter (title, units, steps, flags and texts from the storage), read-only meter
// parameters (ids 0x10000000 + channel) and read-only MIDI-controller parameters (ids
// 0x20000000 + controller). UI thread only.
#pragma once

#include "qpn/parameters.h"

class ZParameterStorageBase;

class WMQParameter : public Kestrafin::Qpn::Parameter {
public:
    // Information filled from the storage; the value is the storage's default.
    WMQParameter(Kestrafin::uint32 index, ZParameterStorageBase* storage);

    // Binds to another storage: information refilled, then the value set to the storage's
    // current value. A null storage is reported and changes nothing.
    void SetStorage(ZParameterStorageBase* storage, Kestrafin::uint32 index);

    Kestrafin::uint32 GetIndex() const { return mIndex; }
    ZParameterStorageBase* GetStorage() const { return mStorage; }

    // Through the storage's text functions (at most 255 characters).
    void toString(Kestrafin::Qpn::ParamValue valueNormalized, Kestrafin::Qpn::String128 string) const override;
    // True only when the whole text was a number.
    bool fromString(const Kestrafin::Qpn::TChar* string, Kestrafin::Qpn::ParamValue& valueNormalized) const override;
    Kestrafin::Qpn::ParamValue toPlain(Kestrafin::Qpn::ParamValue valueNormalized) const override;
    Kestrafin::Qpn::ParamValue toNormalized(Kestrafin::Qpn::ParamValue plainValue) const override;

    KESTRAFIN_OBJ_METHODS(WMQParameter, Parameter)

private:
    // Title, units, flags, steps, default and unit from the storage; value = default.
    void FillInfo();

    Kestrafin::uint32 mIndex;
    ZParameterStorageBase* mStorage;
};

class WMQVuParameter : public Kestrafin::Qpn::Parameter {
public:
    explicit WMQVuParameter(Kestrafin::Qpn::ParamID id);
    KESTRAFIN_OBJ_METHODS(WMQVuParameter, Parameter)
};

class WMQMidiParameter : public Kestrafin::Qpn::Parameter {
public:
    explicit WMQMidiParameter(Kestrafin::Qpn::ParamID id);
    KESTRAFIN_OBJ_METHODS(WMQMidiParameter, Parameter)
};
