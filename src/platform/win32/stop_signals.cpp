#include "platform/stop_signals.h"

// Windows: the console's control events are not caught yet; a batch ends
// there as it always did.
void stop_signals_catch(bool) {}

int stop_signal() { return 0; }

bool stop_wait(int, bool) { return true; }
