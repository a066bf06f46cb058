#pragma once
#include <csignal>
#include <sys/resource.h>

namespace gvtest {

// Caps the size of every file the process writes while it lives; writes past the cap fail with
// EFBIG instead of raising SIGXFSZ, after the kernel let the bytes up to the cap through, as a
// disk filling up mid-write would. The previous limit and handler come back afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t Bytes)
    {
        FPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FPrevious);
        rlimit limit = FPrevious;
        limit.rlim_cur = Bytes;
        FSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FPrevious);
        std::signal(SIGXFSZ, FPreviousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Set() const { return FSet; }

private:
    rlimit FPrevious {};
    void (*FPreviousHandler)(int) = SIG_DFL;
    bool FSet = false;
};

} // namespace gvtest
