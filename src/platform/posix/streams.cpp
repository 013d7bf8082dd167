#include "platform/streams.h"

#include "platform/stop_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

streams_found streams_open() {
    // A reader that has gone away and a file size limit fail the write
    // (EPIPE, EFBIG) instead of ending the process by a signal, whatever
    // the parent left the signals at: the run decides how it ends, with
    // everything it holds let go and nothing stored.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // A standard stream the run was started without is held by /dev/null,
    // so that no file the run opens takes its number and receives its
    // output; writing to it still fails as it would have.
    // One look at the three: poll marks a number that is not open POLLNVAL
    // (asked for nothing, it waits for nothing); should it fail, one look
    // at each.
    pollfd std_fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const bool polled = ::poll(std_fds, 3, 0) >= 0;
    bool closed[3] = {false, false, false};
    for (int fd = 0; fd <= 2; ++fd) {
        if (polled ? (std_fds[fd].revents & POLLNVAL) == 0 : fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (open("/dev/null", O_RDWR) != fd) continue;
        closed[fd] = true;
    }
    return {closed[0], closed[1], closed[2]};
}

int stream_write(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR && stop_signal() != 0) return EINTR;  // a batch ended meanwhile
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd want = {fd, POLLOUT, 0};
                if (::poll(&want, 1, -1) >= 0 || errno == EINTR) continue;
            }
            return errno;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

namespace {

// Whether a write to fd would stop the run: a terminal whose foreground is
// another process group and that stops background writers (stty tostop),
// SIGTTOU being neither ignored nor blocked.
bool stops_background_writer(int fd) {
    pid_t foreground = ::tcgetpgrp(fd);
    if (foreground < 0 || foreground == ::getpgrp()) return false;
    struct termios t;
    if (::tcgetattr(fd, &t) != 0 || (t.c_lflag & TOSTOP) == 0) return false;
    struct sigaction action;
    sigset_t blocked;
    if (::sigaction(SIGTTOU, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return false;
    return ::sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGTTOU) != 1;
}

}  // namespace

// A pipe that poll calls writable has room for at least PIPE_BUF bytes; a
// terminal, a socket or a file that it calls writable takes a short line,
// unless the terminal would stop the run for writing from the background.
bool stream_ready(int fd, std::size_t n) {
    if (n == 0) return true;
    if (n > PIPE_BUF) return false;
    if (::isatty(fd) == 1 && stops_background_writer(fd)) return false;
    pollfd want = {fd, POLLOUT, 0};
    return ::poll(&want, 1, 0) == 1;
}

long stream_read(int fd, char* buf, std::size_t n) {
    for (;;) {
        // a batch that a signal ended reads no further
        if (!stop_wait(fd, false)) {
            errno = EINTR;
            return -1;
        }
        ssize_t got = ::read(fd, buf, n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd want = {fd, POLLIN, 0};
            if (::poll(&want, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return long(got);
    }
}

bool stream_is_terminal(int fd) { return ::isatty(fd) == 1; }
