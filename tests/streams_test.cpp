// The standard streams a run is started without: each is found missing and
// held by /dev/null, so that no file the run opens takes its number; the
// others are left as they are.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/streams.h"

namespace {

// In a child with the streams of `missing` (bit n for stream n) closed:
// 0 when streams_open names just those and each is then /dev/null while
// the others are what they were, else the number of the first check that
// failed.
int child_check(unsigned missing) {
    struct stat null_stat, before[3];
    if (stat("/dev/null", &null_stat) != 0) return 10;
    // the test's own streams first, which CI may start without input
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) return 12;
    for (int fd = 0; fd <= 2; ++fd)
        if (fstat(fd, &before[fd]) != 0) return 11;
    for (int fd = 0; fd <= 2; ++fd)
        if ((missing >> fd) & 1u) close(fd);
    const streams_found found = streams_open();
    const bool named[3] = {found.in_closed, found.out_closed, found.err_closed};
    for (int fd = 0; fd <= 2; ++fd) {
        const bool was_missing = ((missing >> fd) & 1u) != 0;
        if (named[fd] != was_missing) return 20 + fd;
        struct stat now;
        if (fstat(fd, &now) != 0) return 30 + fd;
        const struct stat& want = was_missing ? null_stat : before[fd];
        if (now.st_dev != want.st_dev || now.st_ino != want.st_ino) return 40 + fd;
    }
    return 0;
}

TEST(Streams, ThoseStartedClosedAreNamedAndHeldByDevNull) {
    for (unsigned missing = 0; missing < 8; ++missing) {
        SCOPED_TRACE("closed streams (bit n for stream n): " + std::to_string(missing));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(child_check(missing));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
#endif
