// Progress area, progress check and event pump.

#include "exec/progress.h"

#include <algorithm>

#include "driver/handles.h"

namespace vantor::exec {

void CallProgress(STMT* s) {
    s->options.progressCallback(s->options.progressArea.data(), s->options.progressValue);
    const auto& a = s->options.progressArea;
    if (std::all_of(a.begin(), a.end(), [](uint8_t b) { return b == 0xFF; })) s->wCancel = 1;
}

}  // namespace vantor::exec
