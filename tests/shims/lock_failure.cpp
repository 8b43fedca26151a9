// Preloaded (LD_PRELOAD) into a client process by the lock-failure tests: the
// lock queries and lock requests of fcntl on a file whose name ends in
// $VANTOR_LOCKFAIL_NAME (without regard to case) fail with the error number
// in $VANTOR_LOCKFAIL_ERRNO, as they do on a network file system without a
// lock service. Every other call goes to the system's fcntl.
// (The functions are exported whatever the build's default visibility.)

#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using FcntlFn = int (*)(int, int, ...);

bool IsLockCall(int cmd) {
    return cmd == F_OFD_GETLK || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW || cmd == F_GETLK ||
           cmd == F_SETLK || cmd == F_SETLKW;
}

// The error number the call is to fail with, or 0.
int InjectedError(int fd, int cmd) {
    if (!IsLockCall(cmd)) return 0;
    const char* name = std::getenv("VANTOR_LOCKFAIL_NAME");
    const char* number = std::getenv("VANTOR_LOCKFAIL_ERRNO");
    if (!name || !number) return 0;
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = '\0';
    const size_t len = std::strlen(name);
    if (static_cast<size_t>(n) < len || strcasecmp(target + n - len, name) != 0) return 0;
    return std::atoi(number);
}

int Forward(FcntlFn& real, const char* symbol, int fd, int cmd, void* arg) {
    if (!real) real = reinterpret_cast<FcntlFn>(::dlsym(RTLD_NEXT, symbol));
    if (const int e = InjectedError(fd, cmd)) {
        errno = e;
        return -1;
    }
    return real(fd, cmd, arg);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int fcntl(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    static FcntlFn real = nullptr;
    return Forward(real, "fcntl", fd, cmd, arg);
}

extern "C" __attribute__((visibility("default"))) int fcntl64(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    static FcntlFn real = nullptr;
    return Forward(real, "fcntl64", fd, cmd, arg);
}
