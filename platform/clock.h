#pragma once
// Time services: a millisecond tick count and sleeping.

#include <cstdint>

namespace vantor::platform {

uint32_t TickCount();         // milliseconds from an arbitrary start, wraps
void SleepMs(uint32_t msec);  // suspends the calling thread

}  // namespace vantor::platform
