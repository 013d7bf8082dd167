// Windows: the console's control events. Ctrl-C and Ctrl-Break stop a
// batch as an interrupt does elsewhere (status 130), closing the console
// window as a hang-up does (129). The handler runs on a thread that the
// system starts for it: it notes the event and cancels the read or write
// of a standard stream that the main thread waits in, again until the
// main thread has seen the note, since it may be on its way into one. The
// main thread keeps the last result and ends the process; the handler
// waits for that, within a bound: the system ends a process whose console
// was closed about five seconds after the event, and a batch that does not
// answer in time is ended as it always was.
#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>

#include "platform/win32/stop_io.h"

namespace {

constexpr int sig_hup = 1, sig_int = 2;

std::atomic<int> caught;
std::atomic<bool> catching;
HANDLE main_thread;  // the thread that reads and writes the streams
HANDLE batch_done;   // set when the batch has ended (its result kept)
SRWLOCK io_lock = SRWLOCK_INIT;
bool in_io;  // the main thread is in a read or write that a stop cancels
bool seen;   // the main thread has seen the stop: nothing more to cancel
bool handler_added;

int signal_of(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return sig_int;
    case CTRL_CLOSE_EVENT: return sig_hup;
    default: return 0;
    }
}

BOOL WINAPI note_stop(DWORD event) {
    const int sig = signal_of(event);
    if (sig == 0 || !catching.load()) return FALSE;
    int none = 0;
    // a second event finds the system's own handler, which ends the process
    if (!caught.compare_exchange_strong(none, sig)) return FALSE;
    const ULONGLONG start = GetTickCount64();
    const ULONGLONG bound = event == CTRL_CLOSE_EVENT ? 4500 : 30000;
    for (;;) {
        AcquireSRWLockExclusive(&io_lock);
        if (in_io && !seen) CancelSynchronousIo(main_thread);
        ReleaseSRWLockExclusive(&io_lock);
        if (WaitForSingleObject(batch_done, 10) == WAIT_OBJECT_0) break;
        if (GetTickCount64() - start >= bound) return event == CTRL_CLOSE_EVENT;
    }
    // the main thread is ending the process with the batch's status; after
    // a close the process would be ended with another once this returns
    if (event == CTRL_CLOSE_EVENT) {
        const ULONGLONG spent = GetTickCount64() - start;
        if (spent < bound) Sleep(DWORD(bound - spent));
    }
    return TRUE;
}

}  // namespace

// The handler stays in the list once it is there, and passes the events on
// while no batch catches them: the system calls the handlers holding a lock
// that taking one out waits for, and the handler waits for this thread.
void stop_signals_catch(bool on) {
    if (on == catching.load()) return;
    if (!on) {
        catching.store(false);
        if (batch_done != nullptr) SetEvent(batch_done);
        return;
    }
    if (main_thread == nullptr && !DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                                                   &main_thread, 0, FALSE, DUPLICATE_SAME_ACCESS))
        main_thread = nullptr;
    if (batch_done == nullptr) batch_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (main_thread == nullptr || batch_done == nullptr) return;  // the events end the process as they always did
    ResetEvent(batch_done);
    caught.store(0);
    seen = false;
    // a process started with Ctrl-C ignored is not told of it: it stays ignored
    if (!handler_added) handler_added = SetConsoleCtrlHandler(note_stop, TRUE) != 0;
    catching.store(handler_added);
}

int stop_signal() {
    const int sig = caught.load();
    if (sig != 0) {
        AcquireSRWLockExclusive(&io_lock);
        seen = true;
        ReleaseSRWLockExclusive(&io_lock);
    }
    return sig;
}

bool stop_wait(int, bool) { return caught.load() == 0; }

bool stop_io_begin() {
    if (!catching.load()) return true;
    AcquireSRWLockExclusive(&io_lock);
    in_io = true;
    ReleaseSRWLockExclusive(&io_lock);
    if (caught.load() == 0) return true;
    stop_io_end();
    return false;
}

void stop_io_end() {
    if (!in_io) return;  // only this thread sets it
    AcquireSRWLockExclusive(&io_lock);
    in_io = false;
    ReleaseSRWLockExclusive(&io_lock);
}

bool stop_io_came() {
    if (!catching.load()) return false;
    for (int waited = 0; caught.load() == 0; waited += 10) {
        if (waited >= 2000) return false;
        Sleep(10);
    }
    return true;
}
