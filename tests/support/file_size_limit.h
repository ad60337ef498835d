#pragma once
// A disk that fills up, for a test: while it lives, this process may not make a file longer than
// `bytes` (the kernel takes the bytes up to the limit and refuses the rest with EFBIG, the signal
// that would end the process ignored). The limit and the signal's handling are restored after.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace kelvane::test {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        EXPECT_EQ(sigaction(SIGXFSZ, &ignore, &before_), 0);
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited_), 0);
        rlimit small = unlimited_;
        small.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &unlimited_);
        sigaction(SIGXFSZ, &before_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct sigaction before_ {};
    rlimit unlimited_{};
};

} // namespace kelvane::test
#endif
