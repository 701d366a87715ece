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

// The value and meter sinks are the shared ones; their targets only allocate and post an
// event.
using client::MemObserver;
using client::MeterObserver;
using client::MeterTarget;

// A value target of the mixer's controls: each watches one element on one channel, so only
// the value and its text matter.
struct ParamTarget : client::MemTarget {
    virtual ~ParamTarget() = default;
    virtual void postParamChange(int32_t value, const char16_t* text) = 0;
    void onMemoryValue(uint16_t, uint16_t, int32_t value, const char16_t* text) final { postParamChange(value, text); }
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
