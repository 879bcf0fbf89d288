// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/vcl/WithoutFileOverride.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Forks a child that gives up its file-permission capabilities before running the body, leaving
// the parent's privileges untouched, and passes the result back as an exit status.
bool dropFileOverrides()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // Each capability is one bit in an array of 32-bit words: CAP_DAC_OVERRIDE, number 1, is
        // bit 1 of word 0.
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

int runWithoutFileOverride(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // A result of 125 also means the capabilities could not be dropped and the body never ran.
        const int result = dropFileOverrides() ? body() : 125;
        ::_exit(result);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace testing_support
