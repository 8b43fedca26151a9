#pragma once
// The debugger output channel: standard error on this platform.

namespace vantor::platform {

void DebugOutput(const char* text);

}  // namespace vantor::platform
