// The debugger output channel is standard error.

#include "platform/debug_output.h"

#include <unistd.h>

#include <cstring>

namespace vantor::platform {

void DebugOutput(const char* text) {
    if (!text) return;
    size_t len = std::strlen(text);
    while (len > 0) {
        ssize_t n = ::write(STDERR_FILENO, text, len);
        if (n <= 0) return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

}  // namespace vantor::platform
