// Sinks of the device memory service's callbacks: each turns a call on a service thread into
// an event posted to its target. No reference is counted: the owner unregisters a sink from
// the service before deleting it.
#pragma once

#include <QEvent>
#include <QObject>
#include <QString>

#include "events.h"
#include "quorvel/client.h"
#include "xhclient/observer_sinks.h"

namespace xh::mixer {

class ParamChangeEvent : public QEvent {
public:
    ParamChangeEvent(int32_t value, const QString& text)
        : QEvent(QEvent::Type(EventParamChange)), value(value), text(text) {}
    int32_t value;
    QString text;
};

class StatusObserverEvent : public QEvent {
public:
    StatusObserverEvent(int type, uint32_t value) : QEvent(QEvent::Type(type)), value(value) {}
    uint32_t value;
};

// What the sinks call; each only allocates and posts an event.
struct ParamTarget {
    virtual ~ParamTarget() = default;
    virtual void postParamChange(int32_t value, const char16_t* text) = 0;
};
struct MeterTarget {
    virtual ~MeterTarget() = default;
    virtual void postMeter(const uint32_t* values, uint32_t count) = 0;
};
// Takes the three version texts at once, on the calling thread.
struct VersionTarget {
    virtual ~VersionTarget() = default;
    virtual void takeVersions(const char16_t* const* texts) = 0;
};

template <class Interface, class Target>
class Sink : public client::UncountedSink<Interface, Target> {
public:
    using client::UncountedSink<Interface, Target>::UncountedSink;
};

class MemObserver final : public Sink<client::IMemObserver, ParamTarget> {
public:
    using Sink::Sink;
    HRESULT XH_COMCALL Notify(uint16_t element, uint16_t channel, int32_t value,
                              const char16_t* text) override;
};

class MeterObserver final : public Sink<client::IMeterObserver, MeterTarget> {
public:
    using Sink::Sink;
    HRESULT XH_COMCALL Notify(const uint32_t* values, uint32_t count) override;
};

class StatusObserver final : public Sink<client::IStatusObserver, QObject> {
public:
    using Sink::Sink;
    HRESULT XH_COMCALL Notify(uint32_t code, void* data, uint32_t value) override;
};

class FirmVersionObserver final : public Sink<client::IStatusObserver, VersionTarget> {
public:
    using Sink::Sink;
    HRESULT XH_COMCALL Notify(uint32_t code, void* data, uint32_t value) override;
};

// An in-process instance of a class, asking for `iid`; null when that fails.
IUnknown* createInprocObject(REFIID iid, REFCLSID clsid);

}  // namespace xh::mixer
