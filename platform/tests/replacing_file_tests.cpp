// The replacing file's removal of its temporary file at a signal that ends the run, and its
// care for the program's own signal actions. Each case runs in a child process that has
// written no file yet (forked from one, off Windows), so the hook goes in during the case.
#include "test_support.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "xhplat/replacing_file.h"

namespace fs = std::filesystem;

namespace xhplat_test {

namespace {

// Counted on whichever thread the signal lands (the storm's too), read on the main one.
std::atomic<int> gHandled{0};
static_assert(std::atomic<int>::is_always_lock_free);
void CountSignal(int) { ++gHandled; }

bool WriteThrough(const fs::path& path) {
    xhplat::ReplacingFile file(path);
    std::string error;
    if (!file.open(error)) return false;
    std::fputs("whole", file.file());
    return file.commit(error);
}

// The program's own handler is in place while a thread sends it signals without pause; the
// hook goes in meanwhile. Every signal reaches the handler: none ends the run.
int StormedWhileTheHookGoesIn(const fs::path& path) {
    struct sigaction own {};
    own.sa_handler = CountSignal;
    own.sa_flags = SA_RESTART;
    sigemptyset(&own.sa_mask);
    ::sigaction(SIGTERM, &own, nullptr);
    std::atomic<bool> stop{false};
    std::thread storm([&] {
        while (!stop.load()) ::kill(::getpid(), SIGTERM);
    });
    while (gHandled < 10) std::this_thread::yield();
    const bool written = WriteThrough(path);
    stop = true;
    storm.join();
    return written ? 0 : 5;
}

// Nothing handles the signal: the run ends by it, and the temporary file goes with it.
int EndedWhileWriting(const fs::path& path) {
    xhplat::ReplacingFile file(path);
    std::string error;
    if (!file.open(error)) return 5;
    std::fputs("half", file.file());
    std::fflush(file.file());
    ::raise(SIGTERM);
    return 6;  // not reached
}

// An ignored signal stays ignored: the write goes on and is put in place.
int IgnoredWhileWriting(const fs::path& path) {
    ::signal(SIGTERM, SIG_IGN);
    xhplat::ReplacingFile file(path);
    std::string error;
    if (!file.open(error)) return 5;
    ::raise(SIGTERM);
    std::fputs("whole", file.file());
    return file.commit(error) ? 0 : 7;
}

// How the forked case ended: its exit code, or 128 + the signal that ended it.
int RunForked(int (*body)(const fs::path&), const fs::path& path) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) ::_exit(body(path));
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

size_t FilesIn(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

}  // namespace

// Child side: 0 when every case behaved, else the number of the first that did not.
int ReplacingFileSignalCases(const std::string& folderText) {
    const fs::path folder(folderText);
    fs::create_directories(folder);
    // The hook's moment is short: many fresh processes, so a signal lands in it if it can.
    for (int run = 0; run < 50; ++run) {
        const fs::path path = folder / ("stormed-" + std::to_string(run));
        if (RunForked(StormedWhileTheHookGoesIn, path) != 0) return 1;
        fs::remove(path);
    }
    if (RunForked(EndedWhileWriting, folder / "ended") != 128 + SIGTERM) return 2;
    if (FilesIn(folder) != 0) return 3;  // neither the file nor its temporary one
    if (RunForked(IgnoredWhileWriting, folder / "ignored") != 0) return 4;
    if (FilesIn(folder) != 1 || fs::file_size(folder / "ignored") != 5) return 5;
    fs::remove_all(folder);
    return 0;
}

}  // namespace xhplat_test
#else
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "xhplat/replacing_file.h"

namespace xhplat_test {

namespace {

volatile std::sig_atomic_t gHandled = 0;
void CountSignal(int) { gHandled = gHandled + 1; }

}  // namespace

// The program's handler and an ignored signal, both set before the hook goes in: each still
// gets its signals, and the write goes on.
int ReplacingFileSignalCases(const std::string& folderText) {
    const std::filesystem::path folder(folderText);
    std::filesystem::create_directories(folder);
    std::signal(SIGTERM, CountSignal);
    std::signal(SIGINT, SIG_IGN);
    xhplat::ReplacingFile file(folder / "handled");
    std::string error;
    if (!file.open(error)) return 5;
    std::raise(SIGTERM);
    if (gHandled != 1) return 1;
    std::raise(SIGINT);
    std::raise(SIGINT);  // ignored each time, not only once
    std::fputs("whole", file.file());
    if (!file.commit(error)) return 2;
    if (std::filesystem::file_size(folder / "handled") != 5) return 3;
    std::filesystem::remove_all(folder);
    return 0;
}

int ReplacingFileEndedBySignal(const std::string& path) {
    xhplat::ReplacingFile file(path);
    std::string error;
    if (!file.open(error)) return 5;
    std::fputs("half", file.file());
    std::fflush(file.file());
    std::raise(SIGTERM);
    return 6;  // not reached
}

}  // namespace xhplat_test
#endif
