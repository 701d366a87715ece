// The file size limit of the tests of writers that must fail whole: while one lives, a write
// past its bytes fails (the signal it would raise is ignored), as on a disk that is full.
#pragma once

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>

namespace xh::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : action_(std::signal(SIGXFSZ, SIG_IGN)) {
        got_ = ::getrlimit(RLIMIT_FSIZE, &before_) == 0;
        rlimit small = before_;
        small.rlim_cur = bytes;
        set_ = got_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit holds.
    bool set() const { return set_; }
    // The limit before, and the signal's action, again.
    void lift() {
        if (got_) ::setrlimit(RLIMIT_FSIZE, &before_);
        if (action_ != SIG_ERR) std::signal(SIGXFSZ, action_);
        got_ = false;
        action_ = SIG_ERR;
    }

private:
    void (*action_)(int);
    rlimit before_{};
    bool got_ = false, set_ = false;
};

}  // namespace xh::testing
#endif
