#include "platform/stop_signals.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <csignal>

namespace {

const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int stop_count = sizeof stop_signals / sizeof stop_signals[0];

volatile sig_atomic_t caught;
bool catching;
bool installed[stop_count];  // caught here: not ignored when the batch began

// The handler only notes the signal; the read or write it interrupted
// gives up, and the batch does the rest.
extern "C" void note_stop(int sig) {
    if (caught == 0) caught = sig;
}

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : stop_signals) sigaddset(&set, sig);
    return set;
}

}  // namespace

void stop_signals_catch(bool on) {
    if (on == catching) return;
    catching = on;
    if (!on) {
        for (int i = 0; i < stop_count; ++i)
            if (installed[i]) std::signal(stop_signals[i], SIG_DFL);
        return;
    }
    caught = 0;
    struct sigaction act = {};
    act.sa_handler = note_stop;
    sigemptyset(&act.sa_mask);
    // no SA_RESTART: a waiting read returns with EINTR; a second signal of
    // the same kind finds the old disposition and ends the process
    act.sa_flags = SA_RESETHAND;
    for (int i = 0; i < stop_count; ++i) {
        struct sigaction before;
        sigaction(stop_signals[i], nullptr, &before);
        // a signal the process was started ignoring stays ignored
        installed[i] = before.sa_handler != SIG_IGN;
        if (installed[i]) sigaction(stop_signals[i], &act, nullptr);
    }
}

int stop_signal() { return caught; }

// The signals are blocked from the look at the flag until ppoll, which
// lets them in only while it waits.
bool stop_wait(int fd, bool for_output) {
    if (!catching) return true;
    sigset_t set = stop_set(), old;
    sigprocmask(SIG_BLOCK, &set, &old);
    sigset_t waiting = old;
    for (int sig : stop_signals) sigdelset(&waiting, sig);
    bool ready = false;
    while (caught == 0) {
        pollfd want = {fd, short(for_output ? POLLOUT : POLLIN), 0};
        int n = ppoll(&want, 1, nullptr, &waiting);
        if (n > 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            ready = true;  // ready, or a descriptor poll cannot wait for: the call itself tells
            break;
        }
    }
    int saved_errno = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = saved_errno;
    return ready;
}
