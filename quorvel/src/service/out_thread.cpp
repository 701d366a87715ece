/*
 * Collects finished frames and sends them to the USB port in blocks, packing several frames into
 * one block and splitting a frame where a block is full. Run passes blocks to the port
 * asynchronously; the port reports completions to SendObserverThread, which frees the block and,
 * on its own thread, calls SendDone to clear busy_ and wake the output. An immediate post waits a
 * limited time and then sends synchronously from the caller. outLock_ guards the shared state, in
 * which pending_ is the byte total of frames_.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "quorvel/service/service_threads.h"

namespace xh::quorvel {

using namespace client;

// --- SendObserverThread ---------------------------------------------------------------------

SendObserverThread::SendObserverThread(OutThread* owner) : IntervalThread(-1, "SendOb"), owner_(owner) {}

SendObserverThread::~SendObserverThread() { Stop(); }

HRESULT SendObserverThread::QueryInterface(REFIID, void** object) {
    if (object) *object = nullptr;
    return E_FAIL;
}

ULONG SendObserverThread::AddRef() { return ++refs_; }

ULONG SendObserverThread::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT SendObserverThread::Notify(IUsbBulkPort*, uint32_t code, void*, void* context) {
    if (code != kPortEventSendDone) return E_FAIL;
    // The block is ours on success and on failure alike: the library keeps it only until it
    // reports the completion.
    if (context) xhplat::TaskMemFree(context);
    // SendDone needs outLock_, which Run holds around Send, so the library's callback just wakes
    // this thread and does not wait for the lock.
    Wake();
    return S_OK;
}

void SendObserverThread::Run() { owner_->SendDone(); }

// --- OutThread --------------------------------------------------------------------------------

OutThread::OutThread(IUsbBulkPort* port, const ServiceTiming& timing)
    : IntervalThread(timing.outIntervalMs, "Out"), timing_(timing) {
    observer_ = new (std::nothrow) SendObserverThread(this);
    if (observer_) observer_->Start();
    SetPort(port);
}

OutThread::~OutThread() {
    // The output thread ends first, then the observer leaves the port, and the observer's thread
    // ends last, because SendDone calls back into this object.
    Stop();
    if (observer_) {
        {
            std::lock_guard hold(outLock_);
            if (port_) port_->SetObserver(0, observer_);
            port_ = nullptr;
        }
        observer_->Stop();
        observer_->Release();
    }
    Clear();
}

void OutThread::SendDone() {
    std::lock_guard hold(outLock_);
    busy_ = false;
    Wake();
}

bool OutThread::Post(const uint8_t* frame, uint32_t length, OutMode mode) {
    if (!frame || length == 0) return false;
    if (mode == OutMode::Queued) {
        std::lock_guard hold(outLock_);
        try {
            frames_.emplace_back(frame, frame + length);
        } catch (const std::bad_alloc&) {
            return false;
        }
        pending_ += length;
        // While a block is under way, SendDone does the waking.
        if (!busy_) Wake();
        return true;
    }
    // Both waits are limited: after immediatePollCount polls each, the frame goes out even if
    // others are still waiting.
    for (uint32_t i = 0; i < timing_.immediatePollCount && busy(); ++i) SleepMs(timing_.immediatePollMs);
    for (uint32_t i = 0; i < timing_.immediatePollCount && frameCount() != 0; ++i)
        SleepMs(timing_.immediatePollMs);
    std::lock_guard hold(outLock_);
    if (!port_) return false;
    std::vector<uint8_t> copy;
    try {
        copy.assign(frame, frame + length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // With no context, Notify has nothing to free; copy stays valid because the send is
    // synchronous.
    return port_->Send(kUsbBulkSendSynchronous, length, copy.data(), nullptr) >= 0;
}

void OutThread::SetPaused(bool paused) {
    std::lock_guard hold(outLock_);
    paused_ = paused;
    if (!paused) Wake();
}

void OutThread::SetPort(IUsbBulkPort* port) {
    std::lock_guard hold(outLock_);
    port_ = port;
    if (port_ && observer_) port_->SetObserver(kPortEventSendDone, observer_);
}

void OutThread::Clear() {
    std::lock_guard hold(outLock_);
    frames_.clear();
    pending_ = 0;
}

uint32_t OutThread::pendingBytes() {
    std::lock_guard hold(outLock_);
    return uint32_t(pending_);
}

size_t OutThread::frameCount() {
    std::lock_guard hold(outLock_);
    return frames_.size();
}

bool OutThread::busy() {
    std::lock_guard hold(outLock_);
    return busy_;
}

void OutThread::Run() {
    // Held for the whole run, so once SetPort(nullptr) has returned, no Send on the old port is in
    // progress.
    std::lock_guard hold(outLock_);
    while (!paused_ && pending_ > 0 && port_) {
        // With a limit of 8 bytes and two frames of 5, the first block takes 5 + 3 bytes, whole is
        // 1 and splitHead 3; the 2 bytes left form the next block.
        const uint32_t size = uint32_t(std::min<int64_t>(pending_, kMaxBlockBytes));
        auto* block = static_cast<uint8_t*>(xhplat::TaskMemAlloc(size));
        if (!block) return;  // the frames wait for the next run
        uint32_t filled = 0;
        size_t whole = 0;
        uint32_t splitHead = 0;  // bytes of the front frame left after the whole ones
        for (const auto& f : frames_) {
            const uint32_t take = std::min<uint32_t>(uint32_t(f.size()), size - filled);
            std::memcpy(block + filled, f.data(), take);
            filled += take;
            if (take < f.size()) {
                splitHead = take;
                break;
            }
            ++whole;
            if (filled == size) break;
        }
        const HRESULT hr = port_->Send(kUsbBulkSendAsynchronous, size, block, block);
        // E_PENDING is negative but means the block was accepted. Any other error drops all queued
        // frames, and the block is freed here instead of in Notify.
        if (hr < 0 && hr != E_PENDING) {
            xhplat::TaskMemFree(block);
            frames_.clear();
            pending_ = 0;
            return;
        }
        pending_ -= size;
        busy_ = true;
        frames_.erase(frames_.begin(), frames_.begin() + ptrdiff_t(whole));
        if (splitHead > 0) frames_.front().erase(frames_.front().begin(), frames_.front().begin() + splitHead);
    }
}

}  // namespace xh::quorvel
