// Progress area, progress check and event pump.

#include "exec/progress.h"

#include <algorithm>

#include "driver/handles.h"

namespace vantor::exec {

uint32_t GetProgress(const STMT* s, ProgressSlot slot) {
    const uint8_t* p = s->options.progressArea.data() + 4 * static_cast<int>(slot);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void SetProgress(STMT* s, ProgressSlot slot, uint32_t value) {
    uint8_t* p = s->options.progressArea.data() + 4 * static_cast<int>(slot);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void ProgressCheck(STMT* s) {
    if (!s->options.progressCallback) return;
    s->options.progressCallback(s->options.progressArea.data(), s->options.progressValue);
    const auto& a = s->options.progressArea;
    if (std::all_of(a.begin(), a.end(), [](uint8_t b) { return b == 0xFF; })) s->wCancel = 1;
}

void PumpEvents(STMT*) {}

}  // namespace vantor::exec
