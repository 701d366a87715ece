/*
 * Keeps one shared factory alive for as long as callers hold references to it.
 */
#include "zwmqfactory.h"

#include "misc/zassert.h"

namespace {
constexpr const char* kFactorySource = "wmq/common/zwmqfactory";
}

ZWmqFactory* ZWmqFactory::sWmqFactory = nullptr;

ZWmqFactory::~ZWmqFactory() {
    WMQ_CHECK(sWmqFactory == this, kFactorySource);
    sWmqFactory = nullptr;
}

ZWmqFactory* ZWmqFactory::Get() {
    if (sWmqFactory) {
        ++sWmqFactory->mRefCount;
        return sWmqFactory;
    }
    // Nothing is added here: mRefCount starts at 1, this caller's reference.
    sWmqFactory = CreateWmqPluginFactory();
    WMQ_CHECK(sWmqFactory != 0, kFactorySource);
    return sWmqFactory;
}

void ZWmqFactory::Release() {
    // The destructor nulls the singleton, so a later Get creates a new factory.
    if (--mRefCount == 0) delete this;
}
