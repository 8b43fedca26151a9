// Finds the file name of the module this code was loaded from. The library's
// load-time constructor records it, so it is known before the first call.

#include "driver/module.h"

#include <dlfcn.h>
#include <limits.h>

#include <cctype>
#include <cstring>
#include <mutex>

namespace vantor {

namespace {

std::once_flag g_once;
// Plain storage: it is filled by the load-time constructor, possibly before
// dynamic initialization of this file would run.
char g_fileName[PATH_MAX];

void FindFileName() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&FindFileName), &info) == 0 || !info.dli_fname)
        return;
    const char* path = info.dli_fname;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    size_t i = 0;
    for (; name[i] && i + 1 < sizeof g_fileName; ++i)
        g_fileName[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    g_fileName[i] = '\0';
}

// The process-attach hook's work: learn the file name as the module loads.
__attribute__((constructor)) void OnLoad() {
    std::call_once(g_once, FindFileName);
}

}  // namespace

const char* DriverFileName() {
    std::call_once(g_once, FindFileName);
    return g_fileName;
}

}  // namespace vantor
