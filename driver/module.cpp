// Finds the file name of the module this code was loaded from. The library's
// load-time constructor records it, so it is known before the first call.

#include "driver/module.h"

#include <dlfcn.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

namespace vantor {

namespace {

std::once_flag g_once;
std::string g_fileName;

void FindFileName() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&FindFileName), &info) == 0 || !info.dli_fname)
        return;
    const char* path = info.dli_fname;
    const char* slash = std::strrchr(path, '/');
    std::string name = slash ? slash + 1 : path;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    g_fileName = std::move(name);
}

// The process-attach hook's work: learn the file name as the module loads.
__attribute__((constructor)) void OnLoad() {
    std::call_once(g_once, FindFileName);
}

}  // namespace

const char* DriverFileName() {
    std::call_once(g_once, FindFileName);
    return g_fileName.c_str();
}

}  // namespace vantor
