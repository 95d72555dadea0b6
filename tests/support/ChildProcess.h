// RunInChild: runs a piece of a test in a forked child process, so that a hang (an open that
// blocks), an abort or an allocation past a memory limit shows as a failed result instead of
// stopping the test program. Header-only; Linux.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov {
namespace test {

constexpr bool AddressSanitizerBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// The child's exit status (what `body` returned) when it ended normally, else -1 (killed by a
// signal: the alarm after `seconds`, an abort, a crash). With `extraAddressSpace` above 0, the
// child's address space is limited to what it uses at the fork plus that many bytes (not under
// AddressSanitizer, whose shadow memory needs far more: there the limit is skipped).
inline int RunInChild(const std::function<int()>& body, unsigned seconds,
                      std::size_t extraAddressSpace = 0)
{
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(seconds);
        if (extraAddressSpace > 0 && !AddressSanitizerBuild()) {
            long pages = 0;
            if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose(statm);
            }
            const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extraAddressSpace;
            const rlimit r{limit, limit};
            setrlimit(RLIMIT_AS, &r);
        }
        _exit(body());
    }
    if (pid < 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace test
}  // namespace ov
