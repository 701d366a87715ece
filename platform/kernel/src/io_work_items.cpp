// Work items. One simulated thread runs at a time (machine.h): a worker's queue needs no lock against its worker.
#include <deque>

#include "io_parts.h"
#include "scheduler.h"

namespace xh::km {

using iodetail::io;

namespace {
constexpr ULONG kWorkItemTag = poolTag("IoWk");
}  // namespace

struct IO_WORKITEM {
    DEVICE_OBJECT* device;
    IO_WORKITEM_ROUTINE routine;
    PVOID context;
    IO_WORKITEM* next;
};

// One queue and the thread that drains it. It is made on first use and lives until the IoManager
// is destroyed.
struct IoManager::Worker {
    KEVENT wake;
    std::deque<IO_WORKITEM*> queue;
};

IoManager::~IoManager() {
    // A slot whose queue was never used is null, which delete ignores. The worker threads must
    // have stopped by now, as they use these objects.
    for (Worker* w : workers_) delete w;
}

IO_WORKITEM* IoAllocateWorkItem(DEVICE_OBJECT* device) {
    auto* w = static_cast<IO_WORKITEM*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(IO_WORKITEM), kWorkItemTag));
    if (w) w->device = device;
    return w;
}

void IoFreeWorkItem(IO_WORKITEM* item) { ExFreePoolWithTag(item, kWorkItemTag); }

void IoQueueWorkItem(IO_WORKITEM* item, IO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE queue, PVOID context) {
    KernelEntry e;
    // The item holds a single routine and context, so queuing it again before it has started would
    // change what the first entry runs.
    item->routine = routine;
    item->context = context;
    ObReferenceObject(item->device);  // the device stays while the item is queued
    io().runWorkItem(queue, item);
}

void IoManager::runWorkItem(WORK_QUEUE_TYPE queue, IO_WORKITEM* item) {
    // Only DelayedWorkQueue has its own worker; the other queue types share slot 0. Items of one
    // slot run one after another, so a slow routine delays those behind it.
    const int q = queue == DelayedWorkQueue ? 1 : 0;
    if (!workers_[q]) {
        auto* w = new Worker();
        KeInitializeEvent(&w->wake, SynchronizationEvent, false);
        workers_[q] = w;
        machine_.scheduler().createThread(
            [](PVOID c) {
                auto* w = static_cast<Worker*>(c);
                for (;;) {
                    KeWaitForSingleObject(&w->wake, Executive, KernelMode, false, nullptr);
                    // The event is auto-reset and does not count: two items queued before the
                    // worker wakes give one wake. The whole queue is therefore drained before the
                    // next wait.
                    while (!w->queue.empty()) {
                        IO_WORKITEM* it = w->queue.front();
                        // Taken off before the routine runs, so the routine may queue the same
                        // item again.
                        w->queue.pop_front();
                        DEVICE_OBJECT* dev = it->device;
                        it->routine(dev, it->context);  // may free the item
                        ObDereferenceObject(dev);
                    }
                }
            },
            w, nullptr, true);
    }
    // Queued before the event is set, so the woken worker finds it.
    workers_[q]->queue.push_back(item);
    KeSetEvent(&workers_[q]->wake, 0, false);
}

}  // namespace xh::km
