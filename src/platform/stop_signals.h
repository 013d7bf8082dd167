// The signals that end a --stdin batch early, an interrupt, a termination
// or a hang-up (on Windows the console's Ctrl-C, Ctrl-Break and close): a
// batch catches them, so that it can keep its last result before it ends
// with 128 and the signal's number. Each system has its own file:
// platform/posix/stop_signals.cpp, platform/win32/stop_signals.cpp.
#pragma once

// From now on (on) the signals are caught: the first one is noted, and a
// read or a write of the standard streams that waits gives up with EINTR
// once it has come. A second signal ends the process as it always did.
// Off gives them their default action again, as the run ends after the
// batch (a signal the process was started ignoring stays ignored).
void stop_signals_catch(bool on);

// The number of the signal that came since stop_signals_catch(true), or 0.
int stop_signal();

// Waits until descriptor fd can be read (for_output: written) or a stop
// signal has come, with no moment in which a signal could be missed: true
// when fd is ready, false when the signal came. Without catching, true at
// once.
bool stop_wait(int fd, bool for_output);
