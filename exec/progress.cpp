// Progress area, progress check and event pump.

#include "exec/progress.h"

#include <algorithm>

#include "driver/handles.h"
#include "platform/clock.h"

namespace vantor::exec {

// Reached through ProgressCheck only when a callback is set; the callback may rewrite the area,
// and every byte left 0xFF is the client's request to cancel.
void CallProgress(STMT* s) {
    s->options.progressCallback(s->options.progressArea.data(), s->options.progressValue);
    const auto& a = s->options.progressArea;
    if (std::all_of(a.begin(), a.end(), [](uint8_t b) { return b == 0xFF; })) s->wCancel = 1;
}

void ArmDeadline(STMT* s) {
    Deadline& d = s->exec.deadline;
    d = Deadline{};
    const SQLULEN seconds = s->options.queryTimeout;
    // Zero, or more than kMaxTimeoutMs / 1000 seconds, leaves limitMs at 0, so StopRequested never
    // reads the clock; 30 seconds arms a 30000 ms limit.
    if (seconds == 0 || seconds > kMaxTimeoutMs / 1000) return;
    d.limitMs = static_cast<uint32_t>(seconds * 1000);
    d.startTick = platform::TickCount();
    d.countdown = kDeadlineCheckEvery;
}

bool DeadlinePassed(STMT* s) {
    Deadline& d = s->exec.deadline;
    if (d.limitMs == 0) return false;
    d.countdown = kDeadlineCheckEvery;
    if (platform::TickCount() - d.startTick < d.limitMs) return false;
    d.expired = true;
    d.limitMs = 0;  // checked no more in this execution
    s->wCancel.store(1);
    return true;
}

}  // namespace vantor::exec
