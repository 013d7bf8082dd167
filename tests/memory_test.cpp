// The result memory: the command record, the master environment file that
// the real binary writes and reads, and the shell snippets' option.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "memory/master_env.h"
#include "memory/store.h"
#include "platform/environ.h"
#include "support/expected.h"
#include "support/random.h"
#include "support/state.h"

namespace fs = std::filesystem;

namespace {

const std::string no_value = report(22, "@", 0);

// Sets the file's modification time far back, so that any write shows.
void age(const std::string& path) {
    struct timespec times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool written_since_aged(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_mtim.tv_sec != 1000;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Files left in the folder beside the environment file (no temporary ones).
std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The path of a program on PATH, or "" when there is none.
std::string on_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string p = dir + "/" + name;
        if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

// A run that printed one result line and succeeded.
void expect_result(const run_result& r, const std::string& line) {
    EXPECT_EQ(r.out, line + "\n");
    EXPECT_EQ(r.err, banner);
    EXPECT_EQ(r.status, 0);
}

// What a store that does not land says after the banner: why, and that the
// result is not stored ("" for no words: nothing).
std::string not_stored(const std::string& why) {
    return why.empty() ? "" : "plovik: " + why + "; the result is not stored\n";
}

// A run that printed one result line and succeeded, but did not store it.
void expect_unstored_result(const run_result& r, const std::string& line, const std::string& why) {
    EXPECT_EQ(r.out, line + "\n");
    EXPECT_EQ(r.err, banner + not_stored(why));
    EXPECT_EQ(r.status, 0);
}

// ---------------------------------------------------------------- the record

TEST(CommandRecord, CountTextAndCarriageReturn) {
    struct row {
        const char* text;
        std::string record;
    } rows[] = {
        {"1.5", "\x0eSET PLOVIK=1.5\r"},
        {"-2.5", "\x0fSET PLOVIK=-2.5\r"},
        {"1e+021", "\x11SET PLOVIK=1e+021\r"},
        {"", "\x0bSET PLOVIK=\r"},
    };
    for (const row& c : rows) {
        char record[command_record_size];
        std::size_t len = build_command_record("PLOVIK", c.text, record);
        EXPECT_EQ(std::string(record, len), c.record) << c.text;
        EXPECT_EQ(static_cast<unsigned char>(record[0]), len - 2) << c.text;
    }
}

TEST(CommandRecord, LongestCommandThatFits) {
    char record[command_record_size];
    // count byte, 80 characters of command, carriage return: the 82 bytes
    std::string fits(80 - 11, '9');
    EXPECT_EQ(build_command_record("PLOVIK", fits.c_str(), record), command_record_size);
    EXPECT_EQ(record[0], 80);
    EXPECT_EQ(record[81], '\r');
    EXPECT_EQ(build_command_record("PLOVIK", (fits + "9").c_str(), record), 0u);
}

// ---------------------------------------------------------------- the interpreter

// interpreter_execute run in this process, with a master environment of its own.
TEST(CommandInterpreter, ExecutesOnlySetWithAPortableNameAndOneLineValue) {
    state s;
    s.holds("KEEP=1\n");
    const std::string xdg = "XDG_STATE_HOME=" + s.home;
    const char* envp[] = {xdg.c_str(), nullptr};
    env_open(envp);
    auto command = [](const std::string& text) {
        std::string record = std::string(1, char(text.size())) + text + "\r";
        interpreter_execute(record.c_str());
    };
    struct row {
        std::string command;
        std::string file;  // the file afterwards
    } rows[] = {
        {"SET A=1", "KEEP=1\nA=1\n"},
        {"SET A=2", "KEEP=1\nA=2\n"},
        {"SET _b9=x y=z", "KEEP=1\nA=2\n_b9=x y=z\n"},
        {"SET A=", "KEEP=1\n_b9=x y=z\n"},  // an empty value removes the variable
        {"SET A=", "KEEP=1\n_b9=x y=z\n"},
        // everything else leaves the file alone
        {"set A=1", "KEEP=1\n_b9=x y=z\n"},
        {"SET A", "KEEP=1\n_b9=x y=z\n"},
        {"SET =1", "KEEP=1\n_b9=x y=z\n"},
        {"SET 1A=1", "KEEP=1\n_b9=x y=z\n"},
        {"SET A B=1", "KEEP=1\n_b9=x y=z\n"},
        {"SET A-B=1", "KEEP=1\n_b9=x y=z\n"},
        {"SET A=1\nB=2", "KEEP=1\n_b9=x y=z\n"},
        {"SET A=1\rB=2", "KEEP=1\n_b9=x y=z\n"},
        {std::string("SET A=1\0B", 9), "KEEP=1\n_b9=x y=z\n"},
        {"DEL environment", "KEEP=1\n_b9=x y=z\n"},
        {"ECHO SET A=1", "KEEP=1\n_b9=x y=z\n"},
        {"", "KEEP=1\n_b9=x y=z\n"},
    };
    for (const row& c : rows) {
        command(c.command);
        EXPECT_EQ(s.text(), c.file) << c.command;
    }
    // a count that does not end on the carriage return
    interpreter_execute("\x05SET A=1\r");
    EXPECT_EQ(s.text(), "KEEP=1\n_b9=x y=z\n");
    env_open(nullptr);
}

// ---------------------------------------------------------------- store and recall

TEST(Memory, EachResultIsStoredAndRecalled) {
    state s;
    struct step {
        const char* expr;
        std::string out;
        int status;
        std::string file;  // the file after the run
    } steps[] = {
        {"1.5", "1.5 = 1.5\n", 0, "PLOVIK=1.5\n"},
        {"@*2", "@*2 = 3\n", 0, "PLOVIK=3\n"},
        {"-2.5", "-2.5 = -2.5\n", 0, "PLOVIK=-2.5\n"},
        {"@", "@ = -2.5\n", 0, "PLOVIK=-2.5\n"},
        {"-@", "-@ = 2.5\n", 0, "PLOVIK=2.5\n"},
        {"0.1+0.2", "0.1+0.2 = 0.3\n", 0, "PLOVIK=0.3\n"},
        // the text 0.3 reads as the double nearest 0.3, the literal as the one above
        {"@-0.3", "@-0.3 = -5.551115123125783e-017\n", 0, "PLOVIK=-5.551115123125783e-017\n"},
        {"1E21", "1E21 = 1e+021\n", 0, "PLOVIK=1e+021\n"},
        {"@", "@ = 1e+021\n", 0, "PLOVIK=1e+021\n"},
        {"@/1E21", "@/1E21 = 1\n", 0, "PLOVIK=1\n"},
        {"1/3", "1/3 = 0.3333333333333333\n", 0, "PLOVIK=0.3333333333333333\n"},
        {"@5", "PLOVIK: error number 23: Missing operator\n@5\n ^\n", 1, "PLOVIK=0.3333333333333333\n"},
        // an error run stores nothing
        {"1/0", "PLOVIK: error number 15: Division by zero\n1/0\n  ^\n", 1, "PLOVIK=0.3333333333333333\n"},
        {"@*3", "@*3 = 1\n", 0, "PLOVIK=1\n"},
    };
    for (const step& c : steps) {
        run_result r = s.run(c.expr);
        EXPECT_EQ(r.out, c.out) << c.expr;
        EXPECT_EQ(r.err, banner) << c.expr;
        EXPECT_EQ(r.status, c.status) << c.expr;
        EXPECT_EQ(s.text(), c.file) << c.expr;
    }
    EXPECT_EQ(folder_entries(s.home + "/plovik"), std::vector<std::string>{"environment"});
}

TEST(Memory, TheRunsEnvironmentWinsOverTheFile) {
    state s;
    s.holds("PLOVIK=7\n");
    expect_result(s.run("@", {"PLOVIK=2"}), "@ = 2");
    EXPECT_EQ(s.text(), "PLOVIK=2\n");
    expect_result(s.run("@+1", {"PLOVIK="}), "@+1 = 1");  // set but empty: 0
    expect_result(s.run("@"), "@ = 1");
}

// PLOVIK is the shell integration's mirror when its text is one of the
// entries of PLOVIK_MIRRORED: then the file is read, and it alone.
TEST(Memory, AMirroredPlovikYieldsToTheFile) {
    const std::string big_mark(100000, ':');
    std::string bytes;
    for (int c = 1; c < 256; ++c) bytes += char(c);
    struct row {
        std::vector<std::string> env;
        std::string file;  // the memory file; none when empty
        std::string out;   // what "@" prints
    } rows[] = {
        // set by hand: no mark, or a text the mark does not hold
        {{"PLOVIK=2"}, "PLOVIK=7\n", "@ = 2\n"},
        {{"PLOVIK=2", "PLOVIK_MIRRORED=7"}, "PLOVIK=7\n", "@ = 2\n"},
        {{"PLOVIK=2", "PLOVIK_MIRRORED=22:12"}, "PLOVIK=7\n", "@ = 2\n"},
        {{"PLOVIK=2", "PLOVIK_MIRRORED=2 "}, "PLOVIK=7\n", "@ = 2\n"},
        {{"PLOVIK=2", "PLOVIK_MIRRORED="}, "PLOVIK=7\n", "@ = 2\n"},
        {{"PLOVIK=2", "PLOVIK_MIRRORED=" + big_mark}, "PLOVIK=7\n", "@ = 2\n"},
        {{"PLOVIK=2", "PLOVIK_MIRRORED=" + bytes}, "PLOVIK=7\n", "@ = 2\n"},
        {{"PLOVIK=2", "plovik_mirrored=2", "PLOVIK_MIRROREDX=2"}, "PLOVIK=7\n", "@ = 2\n"},
        {{"PLOVIK=", "PLOVIK_MIRRORED=::"}, "PLOVIK=7\n", "@ = 0\n"},  // an empty text is never a mirror
        {{"PLOVIK=2", "PLOVIK_MIRRORED=7"}, "", "@ = 2\n"},
        // a mirror: the file's value, or none
        {{"PLOVIK=2", "PLOVIK_MIRRORED=2"}, "PLOVIK=7\n", "@ = 7\n"},
        {{"PLOVIK=2", "PLOVIK_MIRRORED=9:2"}, "PLOVIK=7\n", "@ = 7\n"},
        {{"PLOVIK=2", "PLOVIK_MIRRORED=9:2:5:1"}, "PLOVIK=7\n", "@ = 7\n"},
        {{"PLOVIK=2", "PLOVIK_MIRRORED=:2:"}, "PLOVIK=7\n", "@ = 7\n"},
        {{"PLOVIK=-1e+021", "PLOVIK_MIRRORED=1e+021:-1e+021"}, "PLOVIK=7\n", "@ = 7\n"},
        // a mark longer than any the integration writes counts as none
        {{"PLOVIK=2", "PLOVIK_MIRRORED=" + big_mark + "2"}, "PLOVIK=7\n", "@ = 2\n"},
        {{"PLOVIK=2", "PLOVIK_MIRRORED=" + std::string(253, '9') + ":2"}, "PLOVIK=7\n", "@ = 7\n"},
        {{"PLOVIK=2", "PLOVIK_MIRRORED=" + std::string(254, '9') + ":2"}, "PLOVIK=7\n", "@ = 2\n"},
        // the stamp at the mark's head is no value
        {{"PLOVIK=2", "PLOVIK_MIRRORED=#3:2"}, "PLOVIK=7\n", "@ = 7\n"},
        {{"PLOVIK=#3", "PLOVIK_MIRRORED=#3:2"}, "PLOVIK=7\n", "@ = 0\n"},
        {{"PLOVIK=2", "PLOVIK_MIRRORED=2"}, "", no_value},
        {{"PLOVIK=2", "PLOVIK_MIRRORED=2"}, "OTHER=1\n", no_value},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.env.size() > 1 ? c.env[0] + " " + c.env[1].substr(0, 40) : c.env[0]);
        state s;
        if (!c.file.empty()) s.holds(c.file);
        run_spec spec;
        spec.args = {"@"};
        spec.env = s.env;
        spec.env.insert(spec.env.end(), c.env.begin(), c.env.end());
        run_result r = run_binary(spec);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.out == no_value ? 1 : 0);
        run_result in = run_in_process(spec);
        EXPECT_EQ(in.out, r.out);
        EXPECT_EQ(in.status, r.status);
    }
}

// "--recall": the number text of what "@" would read, alone on standard output.
TEST(Memory, RecallOption) {
    const std::string none = "plovik: no value stored in PLOVIK memory\n";
    struct row {
        std::vector<std::string> env;
        std::string file;
        std::string out;  // empty: no value
    } rows[] = {
        {{}, "PLOVIK=1.5\n", "1.5\n"},
        {{}, "FOO=1\nPLOVIK=-2.5\n", "-2.5\n"},
        {{}, "PLOVIK=1e+021\n", "1e+021\n"},
        {{"PLOVIK=9"}, "PLOVIK=1.5\n", "9\n"},
        {{"PLOVIK=9"}, "", "9\n"},
        {{"PLOVIK=  +.5e-3xyz"}, "", "0.0005\n"},
        {{"PLOVIK=0.30"}, "", "0.3\n"},
        {{"PLOVIK="}, "", "0\n"},
        {{"PLOVIK=-0"}, "", "0\n"},
        {{"PLOVIK=1e999"}, "", "1.797693134862316e+308\n"},
        {{"PLOVIK=$(touch pwned)"}, "", "0\n"},
        {{}, "PLOVIK=1; rm -rf x\n", "1\n"},
        {{"PLOVIK=9", "PLOVIK_MIRRORED=9"}, "PLOVIK=1.5\n", "1.5\n"},
        {{}, "", ""},
        {{}, "OTHER=1\n", ""},
        {{"PLOVIK=9", "PLOVIK_MIRRORED=9"}, "", ""},
    };
    for (const row& c : rows) {
        SCOPED_TRACE((c.env.empty() ? std::string("(no PLOVIK)") : c.env[0]) + " file " + c.file);
        state s;
        if (!c.file.empty()) s.holds(c.file);
        run_spec spec;
        spec.args = {"--recall"};
        spec.env = s.env;
        spec.env.insert(spec.env.end(), c.env.begin(), c.env.end());
        run_result r = run_binary(spec);
        EXPECT_EQ(s.text(), c.file) << "--recall wrote the memory";
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, none);
            EXPECT_EQ(r.status, 1);
        } else {
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            // and it is what "@" reads
            spec.args = {"@"};
            expect_result(run_binary(spec), "@ = " + c.out.substr(0, c.out.size() - 1));
        }
    }
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(Memory, NoValueAnywhere) {
    state s;
    run_result r = s.run("@");
    EXPECT_EQ(r.out, no_value);
    EXPECT_EQ(r.status, 1);
    s.holds("OTHER=1\n");
    EXPECT_EQ(s.run("@").out, no_value);
}

TEST(Memory, FailedRunsLeaveTheFileUntouched) {
    state fresh;
    for (const char* expr : {"1/0", "@", "(1", "2E309", "", "ACOS(2)"}) {
        run_result r = fresh.run(expr);
        EXPECT_NE(r.status, 0) << expr;
    }
    EXPECT_EQ(folder_entries(fresh.home), std::vector<std::string>{}) << "a failed run created the folder";

    state s;
    s.holds("PLOVIK=7\n");
    age(s.file);
    for (const char* expr : {"1/0", "(1", "2E309", "@5", "@+(", "@*2E309", "--help", "--version"}) s.run(expr);
    EXPECT_FALSE(written_since_aged(s.file)) << "the file was written";
    EXPECT_EQ(s.text(), "PLOVIK=7\n");
}

// Every store, of a new value or of the same one, writes a stamp of its
// own, the count of stores, and --mirror gives it with the value: so the
// shell integration tells a value stored again from one it has seen.
TEST(Memory, EveryStoreHasAStampOfItsOwn) {
    state s;
    run_spec mirror;
    mirror.args = {"--mirror"};
    mirror.env = s.env;
    EXPECT_EQ(run_binary(mirror).out, "");
    EXPECT_EQ(run_binary(mirror).err, "plovik: no value stored in PLOVIK memory\n");
    EXPECT_EQ(run_binary(mirror).status, 1);

    s.holds("OTHER=1\nPLOVIK=14\n");
    EXPECT_EQ(run_binary(mirror).out, "#0:14\n");  // a value stored without a stamp
    struct stat before, after;
    expect_result(s.run("2*(3+4)"), "2*(3+4) = 14");
    EXPECT_EQ(s.raw_text(), "OTHER=1\n" + stored_lines("14", "1"));
    expect_result(s.run("@"), "@ = 14");
    EXPECT_EQ(s.raw_text(), "OTHER=1\n" + stored_lines("14", "2"));
    EXPECT_EQ(run_binary(mirror).out, "#2:14\n");
    // whatever PLOVIK holds: --mirror reads the memory itself
    run_spec by_hand = mirror;
    by_hand.env.push_back("PLOVIK=9");
    EXPECT_EQ(run_binary(by_hand).out, "#2:14\n");
    // a value of another length, up to the room its lines keep, is
    // written in place, in the same file, and nothing is left beside it
    ASSERT_EQ(::stat(s.file.c_str(), &before), 0);
    for (const char* expr : {"2*(3+5)", "100", "1/3", "-1.234567890123456e-300", "7"}) {
        run_result r = s.run(expr);
        ASSERT_EQ(r.status, 0) << expr;
    }
    EXPECT_EQ(s.raw_text(), "OTHER=1\n" + stored_lines("7", "7"));
    ASSERT_EQ(::stat(s.file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(folder_entries(s.home + "/plovik"), std::vector<std::string>{"environment"});

    // a stamp anywhere in the file, of any text: the digits it begins with
    // count, one more is written after the value's line (in place when
    // the stamp line is there already, with room for the new one), and
    // past 999999999 it is 1
    struct row {
        std::string before, after, mirrored;
    } rows[] = {
        {"PLOVIK_STAMP=41\nA=1\nPLOVIK=3\n", "A=1\n" + stored_lines("5", "42"), "#42:5\n"},
        {"PLOVIK=3\nPLOVIK_STAMP=7x\n", stored_lines("5", "8"), "#8:5\n"},
        {"PLOVIK=3\nPLOVIK_STAMP=\n", stored_lines("5", "1"), "#1:5\n"},
        {"PLOVIK=3\nPLOVIK_STAMP=$(x)\n", stored_lines("5", "1"), "#1:5\n"},
        {"PLOVIK=3\nPLOVIK_STAMP=999999998\n", stored_lines("5", "999999999", 32), "#999999999:5\n"},
        {"PLOVIK=3\nPLOVIK_STAMP=999999999\n", stored_lines("5", "1", 32), "#1:5\n"},
        {"PLOVIK=3\nPLOVIK_STAMP=123456789012\n", stored_lines("5", "123456790", 35), "#123456790:5\n"},
        {"PLOVIK=3\nPLOVIK_STAMP=1\nPLOVIK_STAMP=9\n", stored_lines("5", "2", 24) + "PLOVIK_STAMP=9\n", "#2:5\n"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.before);
        state t;
        t.holds(c.before);
        expect_result(t.run("5"), "5 = 5");
        EXPECT_EQ(t.raw_text(), c.after);
        run_spec m = mirror;
        m.env = t.env;
        EXPECT_EQ(run_binary(m).out, c.mirrored);
    }
}

// ---------------------------------------------------------------- where the file lives

TEST(Memory, WhereTheFileLives) {
    std::string root = temp_dir();
    std::string cwd = fs::current_path().string();
    for (const char* base : {"a", "b", "c", "d", "e"}) fs::create_directories(root + "/" + base);
    struct row {
        std::vector<std::string> env;
        std::string file;  // relative to root; empty when nothing may be stored
    } rows[] = {
        {{"XDG_STATE_HOME=" + root + "/a"}, "a/plovik/environment"},
        {{"XDG_STATE_HOME=" + root + "/b/", "HOME=" + root + "/h"}, "b/plovik/environment"},
        {{"HOME=" + root + "/c"}, "c/.local/state/plovik/environment"},
        {{"XDG_STATE_HOME=", "HOME=" + root + "/d"}, "d/.local/state/plovik/environment"},
        // a relative XDG_STATE_HOME is no folder at all
        {{"XDG_STATE_HOME=plovik-rel-state", "HOME=" + root + "/e"}, "e/.local/state/plovik/environment"},
        {{"XDG_STATE_HOME=plovik-rel-state", "HOME=plovik-rel-home"}, ""},
        {{"HOME=plovik-rel-home"}, ""},
        {{"HOME="}, ""},
        {{}, ""},
        // the folder that XDG_STATE_HOME names is made when it is missing,
        // with those on the way to it; a missing HOME is never made
        {{"XDG_STATE_HOME=" + root + "/missing-state"}, "missing-state/plovik/environment"},
        {{"XDG_STATE_HOME=" + root + "/missing-2/state", "HOME=" + root + "/c"}, "missing-2/state/plovik/environment"},
        {{"HOME=" + root + "/missing-home"}, ""},
        {{"HOME=" + root + "/missing-parent/carol"}, ""},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.env.empty() ? "(empty environment)" : c.env[0]);
        run_spec spec;
        spec.args = {"6*7"};
        spec.env = c.env;
        run_result r = run_binary(spec);
        expect_result(r, "6*7 = 42");
        if (!c.file.empty()) {
            EXPECT_EQ(without_stamp(read_file(root + "/" + c.file)), "PLOVIK=42\n");
            run_spec recall = spec;
            recall.args = {"@"};
            expect_result(run_binary(recall), "@ = 42");
        }
    }
    for (const char* missing : {"/missing-home", "/missing-parent"})
        EXPECT_FALSE(fs::exists(root + missing)) << missing;
    EXPECT_FALSE(fs::exists(cwd + "/plovik-rel-state"));
    EXPECT_FALSE(fs::exists(cwd + "/plovik-rel-home"));
    EXPECT_FALSE(fs::exists(cwd + "/plovik"));
    EXPECT_FALSE(fs::exists(cwd + "/.local"));
}

TEST(Memory, CreatesItsFoldersPrivate) {
    std::string home = temp_dir();
    mode_t old_mask = ::umask(0);  // the modes must not depend on the caller's umask
    run_spec spec;
    spec.args = {"1"};
    spec.env = {"HOME=" + home};
    run_result r = run_binary(spec);
    ::umask(old_mask);
    expect_result(r, "1 = 1");
    for (const char* folder : {"/.local", "/.local/state", "/.local/state/plovik"}) {
        EXPECT_TRUE(S_ISDIR(mode_of(home + folder))) << folder;
        EXPECT_EQ(mode_of(home + folder) & 07777, 0700u) << folder;
    }
    std::string file = home + "/.local/state/plovik/environment";
    EXPECT_TRUE(S_ISREG(mode_of(file)));
    EXPECT_EQ(mode_of(file) & 07777, 0600u);
    // a rewrite in place keeps the mode the user gave the file
    ::chmod(file.c_str(), 0640);
    spec.args = {"2"};
    run_binary(spec);
    EXPECT_EQ(mode_of(file) & 07777, 0640u);
    EXPECT_EQ(without_stamp(read_file(file)), "PLOVIK=2\n");
}

// A missing XDG_STATE_HOME, and the missing folders on the way to it, are
// made private (0700) whatever the umask lets through, by a store only: a
// recall or a failed run makes nothing.
TEST(Memory, AMissingStateFolderIsMadePrivate) {
    std::string root = temp_dir();
    std::string state = root + "/x/y//state/";
    run_spec spec;
    spec.env = {"XDG_STATE_HOME=" + state};
    for (const char* nothing_stored : {"@", "1/0", "--recall"}) {
        spec.args = {nothing_stored};
        run_binary(spec);
        EXPECT_FALSE(fs::exists(root + "/x")) << nothing_stored;
    }
    mode_t old_mask = ::umask(022);
    spec.args = {"6*7"};
    run_result r = run_binary(spec);
    ::umask(old_mask);
    expect_result(r, "6*7 = 42");
    for (const char* folder : {"/x", "/x/y", "/x/y/state", "/x/y/state/plovik"}) {
        EXPECT_TRUE(S_ISDIR(mode_of(root + folder))) << folder;
        EXPECT_EQ(mode_of(root + folder) & 07777, 0700u) << folder;
    }
    EXPECT_EQ(without_stamp(read_file(root + "/x/y/state/plovik/environment")), "PLOVIK=42\n");
    spec.args = {"@"};
    expect_result(run_binary(spec), "@ = 42");
    // a file on the way is no folder: nothing is made past it
    write_file(root + "/file", "x");
    spec.env = {"XDG_STATE_HOME=" + root + "/file/state"};
    spec.args = {"1"};
    expect_result(run_binary(spec), "1 = 1");
    EXPECT_EQ(read_file(root + "/file"), "x");
}

// Root writes through any mode, so unwritable places are made of files. A
// folder named that is not there at all is no memory, and a store says
// nothing; one that is there but cannot hold the memory says why.
TEST(Memory, StoreFailuresSayWhy) {
    std::string root = temp_dir();
    write_file(root + "/regular", "x");
    write_file(root + "/parent-is-file/plovik", "x");
    fs::create_directories(root + "/target-is-folder/plovik/environment");
    std::string too_long = root + "/" + std::string(5000, 'l');
    struct row {
        std::string xdg;
        std::string why;
    } rows[] = {
        {"/dev/null/x", ""},
        {root + "/regular", ""},
        {root + "/parent-is-file", "a file that is no folder stands on the way to the memory folder"},
        {root + "/target-is-folder", "the memory file is a folder"},
        {too_long, ""},
    };
    for (const auto& [xdg, why] : rows) {
        SCOPED_TRACE(xdg.substr(0, 80));
        run_spec spec;
        spec.args = {"2+2"};
        spec.env = {"XDG_STATE_HOME=" + xdg};
        expect_unstored_result(run_binary(spec), "2+2 = 4", why);
        spec.args = {"@"};
        run_result r = run_binary(spec);
        EXPECT_EQ(r.out, no_value);
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(read_file(root + "/regular"), "x");
    EXPECT_EQ(read_file(root + "/parent-is-file/plovik"), "x");
    EXPECT_EQ(folder_entries(root + "/target-is-folder/plovik"), std::vector<std::string>{"environment"});
}

// ---------------------------------------------------------------- the file's contents

// A file of exactly n bytes: one line of other text.
std::string filler(std::size_t n) { return "FILLER=" + std::string(n - 8, 'f') + "\n"; }

// What a store that cannot rewrite the file says after the banner.
const std::string too_large = "plovik: the memory file is larger than 512 KiB; the result is not stored\n";
const std::string would_grow = "plovik: the memory file would grow past 512 KiB; the result is not stored\n";
constexpr std::size_t cap = 512 * 1024;

// Every byte that is not the PLOVIK line stays, whatever the file holds;
// a file that cannot be rewritten whole is left as it is, and the run says so.
TEST(Memory, KeepsTheOtherVariables) {
    const std::string nul("\0", 1);
    struct row {
        std::string before;
        std::string after;  // after storing 2
        std::string says;   // on standard error after the banner
    } rows[] = {
        {"FOO=bar\nPLOVIK=1\nBAZ=qux\n", "FOO=bar\nPLOVIK=2\nBAZ=qux\n", ""},
        {"FOO=bar\n", "FOO=bar\nPLOVIK=2\n", ""},
        {"FOO=bar", "FOO=bar\nPLOVIK=2\n", ""},
        {"PLOVIK=1\nX=1\nPLOVIK=9\n", "PLOVIK=2\nX=1\nPLOVIK=9\n", ""},
        {"\n# a note\nPLOVIKS=5\nplovik=5\n", "\n# a note\nPLOVIKS=5\nplovik=5\nPLOVIK=2\n", ""},
        {"", "PLOVIK=2\n", ""},
        {"A=1\n\n\n", "A=1\n\n\nPLOVIK=2\n", ""},
        {"PLOVIK=1\n\n\n", "PLOVIK=2\n\n\n", ""},
        // NUL bytes anywhere, and bytes that are no text
        {"A=" + nul + "\nPLOVIK=1\nB=" + nul + nul + "\n", "A=" + nul + "\nPLOVIK=2\nB=" + nul + nul + "\n", ""},
        {nul + "\xff\n", nul + "\xff\nPLOVIK=2\n", ""},
        {"A=\r\nPLOVIK=1\r\n\x01\n", "A=\r\nPLOVIK=2\n\x01\n", ""},
        // large files, up to the MiB that is rewritten whole, and no further
        {filler(65536) + "PLOVIK=1\n" + filler(65536), filler(65536) + "PLOVIK=2\n" + filler(65536), ""},
        {"PLOVIK=1\n" + filler(500000), "PLOVIK=2\n" + filler(500000), ""},
        // a store adds its line and the stamp's, padded: 55 bytes
        {filler(cap - 55), filler(cap - 55) + "PLOVIK=2\n", ""},
        {filler(cap - 54), filler(cap - 54), would_grow},
        // a file of today's lines, the stamp's among them, up to the cap
        {filler(cap - 55) + "PLOVIK=1\nPLOVIK_STAMP=9\n", filler(cap - 55) + "PLOVIK=2\n", ""},
        {filler(cap + 1), filler(cap + 1), too_large},
        {"PLOVIK=1\n" + filler(cap), "PLOVIK=1\n" + filler(cap), too_large},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.before.substr(0, 40) + " (" + std::to_string(c.before.size()) + " bytes)");
        state s;
        s.holds(c.before);
        run_result r = s.run("2");
        EXPECT_EQ(r.out, "2 = 2\n");
        EXPECT_EQ(r.err, banner + c.says);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(s.text() == c.after) << "the file differs";
        EXPECT_EQ(folder_entries(s.home + "/plovik"), std::vector<std::string>{"environment"});
    }
}

// A store is written in place, in one write, only where the value's lines
// with their padding lie within one page, where a write is all or
// nothing; they are put there by a store that writes the file anew, at the
// value line's place when they lie within one page there, else at the
// file's start.
TEST(Memory, AStoreInPlaceStaysWithinOnePage) {
    struct row {
        std::size_t head;  // the bytes of other lines before the value's
        bool padded;       // the file holds the value's lines as a store leaves them
        bool in_place;
        bool at_start;  // after the store, the value's lines come first
    } rows[] = {
        {100, true, true, false},   {4041, true, true, false},   {4042, true, false, true},
        {4095, true, false, true},  {4096, true, true, false},   {8137, true, true, false},
        {8138, true, false, true},  {100, false, false, false},  {4041, false, false, false},
        {4042, false, false, true}, {4096, false, false, false}, {4090, false, false, true},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(std::to_string(c.head) + " bytes before the value's line" + (c.padded ? ", padded" : ""));
        state s;
        const std::string head = filler(c.head), tail = "TAIL=1\n";
        s.holds(head + (c.padded ? stored_lines("5", "1") : "PLOVIK=5\nPLOVIK_STAMP=1\n") + tail);
        struct stat before, after;
        ASSERT_EQ(::stat(s.file.c_str(), &before), 0);
        expect_result(s.run("0.25"), "0.25 = 0.25");
        const std::string lines = stored_lines("0.25", "2");
        EXPECT_TRUE(s.raw_text() == (c.at_start ? lines + head + tail : head + lines + tail)) << "the file differs";
        ASSERT_EQ(::stat(s.file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.in_place);
        EXPECT_EQ(folder_entries(s.home + "/plovik"), std::vector<std::string>{"environment"});
        // the next store is in place
        expect_result(s.run("-3"), "-3 = -3");
        struct stat next;
        ASSERT_EQ(::stat(s.file.c_str(), &next), 0);
        EXPECT_EQ(next.st_ino, after.st_ino);
    }
}

// Whatever stands where the file should be, "@" answers at once. A store
// rewrites a regular file, and leaves alone what is not one: a folder, a
// link (never followed, wherever it points) or a FIFO (never opened).
// A file over 2 GiB that takes no room: text at offset `at` and holes
// elsewhere. Where the file system cannot make one of that size, or would
// fill it, sparse_file says so afterwards.
constexpr std::uint64_t over_2_gib = (std::uint64_t(1) << 31) + 4096;

void make_sparse(const std::string& path, const std::string& text, std::uint64_t at) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    if (::ftruncate(fd, off_t(over_2_gib)) == 0) {
        EXPECT_EQ(::pwrite(fd, text.data(), text.size(), off_t(at)), ssize_t(text.size()));
    }
    ::close(fd);
}

bool sparse_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && std::uint64_t(st.st_size) >= over_2_gib &&
           std::uint64_t(st.st_blocks) * 512 < (std::uint64_t(16) << 20);
}

// A state folder for a sparse file: in /dev/shm where there is one, a
// tmpfs, which reads a hole as the one page of zeros; a disk's file system
// fills the page cache with the zeros it reads, seconds for 2 GiB. Removed
// with what it holds when it goes.
struct sparse_state {
    std::string folder;
    sparse_state() {
        char tmpl[] = "/dev/shm/plovik-test-XXXXXX";
        if (::mkdtemp(tmpl) != nullptr) folder = tmpl;
    }
    ~sparse_state() {
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
    void use_for(state& s) const {
        if (folder.empty()) return;
        s.home = folder;
        s.file = folder + "/plovik/environment";
        s.env = {"XDG_STATE_HOME=" + folder, "HOME=" + folder};
    }
};

// What shows that a file was left as it was: its text; for a file too large
// to hold, its inode, size, time of change and first and last 64 KiB.
std::string fingerprint(const state& s) {
    struct stat st;
    if (::stat(s.file.c_str(), &st) != 0) return "";
    if (st.st_size < off_t(256) << 20) return s.text();
    std::string text = std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                       std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
    constexpr std::size_t piece = 64 * 1024;
    int fd = ::open(s.file.c_str(), O_RDONLY | O_CLOEXEC);
    for (off_t at : {off_t(0), st.st_size - off_t(piece)}) {
        std::string bytes(piece, '\0');
        bytes.resize(std::size_t(std::max<ssize_t>(::pread(fd, bytes.data(), piece, at), 0)));
        text += bytes;
    }
    if (fd >= 0) ::close(fd);
    return text;
}

TEST(Memory, HostileFiles) {
    // the stamp line is there already, so that a store keeps the size
    const std::string cap_line = "PLOVIK=8\nPLOVIK_STAMP=1\n";
    std::string exactly_cap = cap_line + "X=" + std::string(cap - cap_line.size() - 3, 'x') + "\n";
    const std::string left_alone;            // the store changes nothing, and "@" finds nothing
    const std::string unchanged = "(same)";  // the store leaves the file as it was
    struct row {
        const char* what;
        std::function<void(const std::string& file)> make;
        std::string recall;   // what "@" prints
        std::string after;    // the file after storing 6
        std::string says;     // what both runs say after the banner
        bool sparse = false;  // a sparse file over 2 GiB: the row is left out where none can be made
    } rows[] = {
        {"a folder", [](const std::string& f) { fs::create_directories(f); }, no_value, left_alone,
         not_stored("the memory file is a folder")},
        {"a link to /dev/zero", [](const std::string& f) { fs::create_symlink("/dev/zero", f); }, no_value, left_alone,
         not_stored("the memory file is a link")},
        {"a link to nowhere", [](const std::string& f) { fs::create_symlink(f + ".missing", f); }, no_value, left_alone,
         not_stored("the memory file is a link")},
        {"a FIFO with no writer", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, no_value,
         left_alone, not_stored("the memory file is no regular file")},
        {"a 100 MB file",
         [](const std::string& f) {
             write_file(f, "PLOVIK=5\n");
             fs::resize_file(f, 100u << 20);
         },
         "@ = 5\n", unchanged, too_large},
        // offsets and sizes past 2^31, which a 32-bit off_t cannot hold
        {"a sparse file over 2 GiB", [](const std::string& f) { make_sparse(f, "PLOVIK=5\n", 0); }, "@ = 5\n",
         unchanged, too_large, true},
        {"a sparse file over 2 GiB with its PLOVIK line past 2^31",
         [](const std::string& f) { make_sparse(f, "\nPLOVIK=7\n", std::uint64_t(1) << 31); }, "@ = 7\n", unchanged,
         too_large, true},
        {"a PLOVIK line past 1 MiB", [](const std::string& f) { write_file(f, filler(2 * cap) + "PLOVIK=5\n"); },
         "@ = 5\n", unchanged, too_large},
        // the line across the end of the first 512 KiB read
        {"a PLOVIK line across 512 KiB", [](const std::string& f) { write_file(f, filler(cap - 3) + "PLOVIK=5\n"); },
         "@ = 5\n", unchanged, too_large},
        {"a long PLOVIK line across 512 KiB",
         [](const std::string& f) { write_file(f, filler(cap - 100) + "PLOVIK=5" + std::string(200, '0') + "\n"); },
         "@ = 5e+200\n", unchanged, too_large},
        {"no PLOVIK line in 1.5 MiB", [](const std::string& f) { write_file(f, filler(3 * cap)); }, no_value, unchanged,
         too_large},
        {"a file of 512 KiB", [=](const std::string& f) { write_file(f, exactly_cap); }, "@ = 8\n",
         "PLOVIK=6\n" + exactly_cap.substr(cap_line.size()), ""},
        {"a file one byte over 512 KiB", [=](const std::string& f) { write_file(f, exactly_cap + "\n"); }, "@ = 8\n",
         unchanged, too_large},
        {"a file over 64 KiB", [](const std::string& f) { write_file(f, "PLOVIK=5\n" + filler(70000)); }, "@ = 5\n",
         "PLOVIK=6\n" + filler(70000), ""},
        {"no PLOVIK line",
         [](const std::string& f) { write_file(f, "FOO=1\nPLOVIKX=3\nPLOVIK\n plovik=3\n PLOVIK=3\n"); }, no_value,
         "FOO=1\nPLOVIKX=3\nPLOVIK\n plovik=3\n PLOVIK=3\nPLOVIK=6\n", ""},
        {"a NUL byte", [](const std::string& f) { write_file(f, std::string("A=\0\nPLOVIK=5\n", 13)); }, "@ = 5\n",
         std::string("A=\0\nPLOVIK=6\n", 13), ""},
        {"a NUL byte in the value",
         [](const std::string& f) {
             write_file(f, std::string("PLOVIK=5\0"
                                       "9\n",
                                       11));
         },
         "@ = 5\n", "PLOVIK=6\n", ""},
        {"an empty value", [](const std::string& f) { write_file(f, "PLOVIK=\n"); }, "@ = 0\n", "PLOVIK=6\n", ""},
        {"no newline at the end", [](const std::string& f) { write_file(f, "A=1\nPLOVIK=4"); }, "@ = 4\n",
         "A=1\nPLOVIK=6\n", ""},
        {"carriage returns", [](const std::string& f) { write_file(f, "PLOVIK=4\r\n"); }, "@ = 4\n", "PLOVIK=6\n", ""},
        {"two PLOVIK lines", [](const std::string& f) { write_file(f, "PLOVIK=4\nPLOVIK=9\n"); }, "@ = 4\n",
         "PLOVIK=6\nPLOVIK=9\n", ""},
        {"text that is no number", [](const std::string& f) { write_file(f, "PLOVIK=$(touch pwned)\n"); }, "@ = 0\n",
         "PLOVIK=6\n", ""},
        // what a writer killed before its truncation leaves: blank lines, which stay
        {"blank lines at the end", [](const std::string& f) { write_file(f, "A=1\nPLOVIK=4\n\n\n\n"); }, "@ = 4\n",
         "A=1\nPLOVIK=6\n\n\n\n", ""},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        state s;
        sparse_state sparse_folder;
        if (c.sparse) sparse_folder.use_for(s);
        fs::create_directories(s.home + "/plovik");
        c.make(s.file);
        if (c.sparse && !sparse_file(s.file)) {
            std::printf("left out (the file system makes no sparse file over 2 GiB): %s\n", c.what);
            continue;
        }
        // a recall that reads 2 GiB takes seconds, more under an emulator
        auto run = [&](const char* expr) {
            run_spec spec = s.spec({expr});
            if (c.sparse) spec.timeout_ms = 100000;
            return run_binary(spec);
        };
        mode_t type = mode_of(s.file) & S_IFMT;
        std::string before = c.after == unchanged ? fingerprint(s) : "";
        run_result r = run("@");
        EXPECT_EQ(r.out, c.recall);
        EXPECT_EQ(r.err, banner + (c.recall == no_value ? "" : c.says));
        EXPECT_EQ(r.status, c.recall == no_value ? 1 : 0);
        r = run("6");
        EXPECT_EQ(r.out, "6 = 6\n");
        EXPECT_EQ(r.err, banner + c.says);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(mode_of(s.file) & S_IFMT, type);
        if (c.after.empty())
            EXPECT_EQ(s.run("@").out, no_value);
        else if (c.after == unchanged)
            EXPECT_TRUE(fingerprint(s) == before) << "the file was changed";
        else
            EXPECT_EQ(s.text(), c.after);
        std::vector<std::string> entries = folder_entries(s.home + "/plovik");
        EXPECT_EQ(entries, std::vector<std::string>{"environment"});
    }
}

// Below the folder that the environment names, a link is never followed,
// at the file or at any folder on the way: the memory counts as absent, and
// the link and what it points to stay as they are.
TEST(Memory, LinksBelowTheStateFolderAreNeverFollowed) {
    const std::string at_file = "the memory file is a link";
    const std::string on_the_way = "a link stands on the way to the memory folder";
    struct row {
        const char* var;          // the variable that names the folder
        std::string link;         // what is made a link to the target, below that folder
        std::string target_file;  // the file the link leads to, below the target
        std::string why;          // what the store says
    } rows[] = {
        {"XDG_STATE_HOME", "/plovik/environment", "", at_file},
        {"XDG_STATE_HOME", "/plovik", "/environment", on_the_way},
        {"HOME", "/.local", "/state/plovik/environment", on_the_way},
        {"HOME", "/.local/state", "/plovik/environment", on_the_way},
        {"HOME", "/.local/state/plovik", "/environment", on_the_way},
        {"HOME", "/.local/state/plovik/environment", "", at_file},
    };
    {
        for (const row& c : rows) {
            SCOPED_TRACE(std::string(c.var) + " with a link at " + c.link);
            std::string base = temp_dir() + "/base";
            std::string target = temp_dir() + "/elsewhere";
            std::string link = base + c.link;
            std::string target_file = target + c.target_file;
            write_file(target_file, "FOO=1\nPLOVIK=2\n");  // a private memory, were the link followed
            fs::create_directories(fs::path(link).parent_path());
            fs::create_symlink(target, link);

            run_spec spec;
            spec.env = {std::string(c.var) + "=" + base};
            spec.args = {"@*10"};
            EXPECT_EQ(run_binary(spec).out, "PLOVIK: error number 22: No value stored in PLOVIK memory\n@*10\n^\n");
            spec.args = {"7"};
            expect_unstored_result(run_binary(spec), "7 = 7", c.why);
            EXPECT_TRUE(S_ISLNK(mode_of(link)));
            EXPECT_EQ(without_stamp(read_file(target_file)), "FOO=1\nPLOVIK=2\n");
            EXPECT_EQ(folder_entries(fs::path(target_file).parent_path().string()),
                      std::vector<std::string>{fs::path(target_file).filename().string()});
        }
    }
}

// The folder that the environment names is reached as every program reaches
// it, through links: a home that is a link, or below /home as a link to
// /var/home, holds the memory, and it is made there when missing.
TEST(Memory, TheStateFolderOrHomeMayBeReachedThroughALink) {
    struct row {
        const char* what;
        const char* var;
        std::string link_target;  // where the link points: absolute below the real folder, or relative
        std::string named;        // what the variable names, below the link's folder
        std::string memory;       // the memory's folder, below the real folder
    } rows[] = {
        {"a state folder that is a link", "XDG_STATE_HOME", "/real/state", "/link", "/real/state/plovik"},
        {"a home that is a link", "HOME", "/real/alice", "/link", "/real/alice/.local/state/plovik"},
        {"a home below a link", "HOME", "/real", "/link/alice", "/real/alice/.local/state/plovik"},
        {"a home that is a relative link", "HOME", "real/alice", "/link", "/real/alice/.local/state/plovik"},
    };
    {
        for (bool stored_before : {true, false}) {
            for (const row& c : rows) {
                SCOPED_TRACE(std::string(c.what) + (stored_before ? ", memory there" : ", memory missing"));
                std::string root = temp_dir();
                std::string file = root + c.memory + "/environment";
                fs::create_directories(root + "/real/alice");
                fs::create_directories(root + "/real/state");
                fs::create_symlink(c.link_target[0] == '/' ? root + c.link_target : c.link_target, root + "/link");
                if (stored_before) write_file(file, "FOO=1\nPLOVIK=2\n");

                run_spec spec;
                spec.env = {std::string(c.var) + "=" + root + c.named};
                spec.args = {"@*10"};
                run_result r = run_binary(spec);
                if (stored_before)
                    expect_result(r, "@*10 = 20");
                else
                    EXPECT_EQ(r.out, "PLOVIK: error number 22: No value stored in PLOVIK memory\n@*10\n^\n");
                spec.args = {"7"};
                expect_result(run_binary(spec), "7 = 7");
                spec.args = {"@+1"};
                expect_result(run_binary(spec), "@+1 = 8");
                EXPECT_EQ(without_stamp(read_file(file)), stored_before ? "FOO=1\nPLOVIK=8\n" : "PLOVIK=8\n");
                if (!stored_before) {
                    EXPECT_EQ(mode_of(root + c.memory) & 07777, 0700u);
                }
                EXPECT_TRUE(S_ISLNK(mode_of(root + "/link")));
            }
        }
    }
}

// A file that cannot be opened holds no value, and a store, which writes
// it in place, leaves it as it is.
TEST(Memory, UnreadableFileHoldsNoValue) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads and writes every file";
    state s;
    s.holds("PLOVIK=5\n");
    ::chmod(s.file.c_str(), 0);
    EXPECT_EQ(s.run("@").out, no_value);
    expect_result(s.run("6"), "6 = 6");
    ::chmod(s.file.c_str(), 0600);
    EXPECT_EQ(s.text(), "PLOVIK=5\n");
}

// Runs storing and recalling at once: every recall sees one whole value and
// the file ends holding one of the stored values, nothing torn, no leftovers.
TEST(Memory, ParallelRunsLeaveOneWholeValue) {
    // a hundred runs started at once from as many threads of an emulated
    // process: now and then a forked child of the emulator hangs before it
    // starts the run (the lock itself is the same code on every CPU)
    if (under_emulator()) GTEST_SKIP() << "the emulator cannot start runs from many threads at once";
    state s;
    s.holds("KEEP=yes\nPLOVIK=999\n");
    constexpr int runs = 50;
    std::vector<std::string> stored(runs), recalled(runs);
    std::vector<int> store_status(runs), recall_status(runs);
    std::vector<std::thread> threads;
    for (int i = 0; i < runs; ++i) {
        threads.emplace_back([&, i] {
            run_result r = s.run(std::to_string(1000 + i) + ".25");
            stored[std::size_t(i)] = r.out;
            store_status[std::size_t(i)] = r.status;
        });
        threads.emplace_back([&, i] {
            run_result r = s.run("@");
            recalled[std::size_t(i)] = r.out;
            recall_status[std::size_t(i)] = r.status;
        });
    }
    for (auto& t : threads) t.join();

    std::set<std::string> values = {"999"};
    for (int i = 0; i < runs; ++i) {
        std::string v = std::to_string(1000 + i) + ".25";
        EXPECT_EQ(stored[std::size_t(i)], v + " = " + v + "\n");
        EXPECT_EQ(store_status[std::size_t(i)], 0);
        values.insert(v);
    }
    for (int i = 0; i < runs; ++i) {
        const std::string& out = recalled[std::size_t(i)];
        EXPECT_EQ(recall_status[std::size_t(i)], 0) << out;
        ASSERT_EQ(out.rfind("@ = ", 0), 0u) << out;
        EXPECT_TRUE(values.count(out.substr(4, out.size() - 5))) << out;
    }
    std::string text = s.text();
    ASSERT_EQ(text.rfind("KEEP=yes\nPLOVIK=", 0), 0u) << text;
    std::string last = text.substr(16);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), '\n');
    last.pop_back();
    EXPECT_TRUE(values.count(last) && last != "999") << text;
    EXPECT_EQ(folder_entries(s.home + "/plovik"), std::vector<std::string>{"environment"});
}

// ---------------------------------------------------------------- whose memory

constexpr uid_t other_uid = 12345;  // a user that owns nothing on the machine

// The memory is used only when its folder and file belong to the running
// user and neither group nor others may write them: otherwise "@" finds no
// value and a store writes nothing.
TEST(Memory, OnlyTheUsersOwnPrivateMemoryIsUsed) {
    bool root = ::geteuid() == 0;
    struct row {
        const char* what;
        std::function<void(const state& s)> make;
        bool needs_root;  // only root can give a file away
        const char* why;  // what the store says
    } rows[] = {
        {"a folder writable by all", [](const state& s) { ::chmod((s.home + "/plovik").c_str(), 0777); }, false,
         "others may write the memory folder"},
        {"a folder writable by the group", [](const state& s) { ::chmod((s.home + "/plovik").c_str(), 0770); }, false,
         "others may write the memory folder"},
        {"a file writable by all", [](const state& s) { ::chmod(s.file.c_str(), 0666); }, false,
         "others may write the memory file"},
        {"a file writable by the group", [](const state& s) { ::chmod(s.file.c_str(), 0620); }, false,
         "others may write the memory file"},
        {"another user's folder",
         [](const state& s) { ASSERT_EQ(::chown((s.home + "/plovik").c_str(), other_uid, other_uid), 0); }, true,
         "the memory folder belongs to another user"},
        {"another user's file", [](const state& s) { ASSERT_EQ(::chown(s.file.c_str(), other_uid, other_uid), 0); },
         true, "the memory file belongs to another user"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && !root) {
            std::printf("skipped \"%s\": giving a file to another user needs root\n", c.what);
            continue;
        }
        state s;
        s.holds("PLOVIK=5\n");
        c.make(s);
        age(s.file);
        EXPECT_EQ(s.run("@").out, no_value);
        expect_unstored_result(s.run("6"), "6 = 6", c.why);
        EXPECT_FALSE(written_since_aged(s.file));
        EXPECT_EQ(s.text(), "PLOVIK=5\n");
        EXPECT_EQ(folder_entries(s.home + "/plovik"), std::vector<std::string>{"environment"});
    }
}

// Missing folders are made only inside a folder of the user's own or a
// sticky one that all may write: root running with another user's HOME
// makes nothing there, and still shows its result.
TEST(Memory, FoldersAreMadeOnlyWhereTheUserMay) {
    if (::geteuid() != 0) GTEST_SKIP() << "making folders that belong to another user needs root";
    struct row {
        const char* what;
        mode_t mode;  // of the other user's folder
        bool made;    // whether the memory is made inside it
    } rows[] = {
        {"another user's home", 0755, false},
        {"another user's folder that all may write", 0777, false},
        {"a sticky folder that all may write", 01777, true},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        std::string theirs = temp_dir() + "/theirs";
        fs::create_directories(theirs);
        ASSERT_EQ(::chown(theirs.c_str(), other_uid, other_uid), 0);
        ASSERT_EQ(::chmod(theirs.c_str(), c.mode), 0);
        // their home reached through a link is still theirs
        std::string link = temp_dir() + "/home-link";
        fs::create_symlink(theirs, link);
        const std::string below = "the memory folder would be made in a folder of another user's";
        const std::string state_folder = "the folder that XDG_STATE_HOME names cannot be made where this user may";
        struct {
            std::string var;
            std::string first;  // the first folder made inside theirs
            std::string why;    // what a store that makes nothing says
        } uses[] = {
            {"HOME=" + theirs, "/.local", below},
            {"XDG_STATE_HOME=" + theirs, "/plovik", below},
            {"HOME=" + link, "/.local", below},
            {"XDG_STATE_HOME=" + link, "/plovik", below},
            // a missing state folder is made only where the user may
            {"XDG_STATE_HOME=" + theirs + "/state", "/state", state_folder},
            {"XDG_STATE_HOME=" + link + "/state", "/state", state_folder},
        };
        for (const auto& [var, first, why] : uses) {
            SCOPED_TRACE(var);
            run_spec spec;
            spec.env = {var};
            spec.args = {"1+1"};
            expect_unstored_result(run_binary(spec), "1+1 = 2", c.made ? "" : why);
            spec.args = {"@"};
            run_result r = run_binary(spec);
            if (c.made) {
                expect_result(r, "@ = 2");
                std::string folder = theirs + first;
                struct stat st;
                ASSERT_EQ(::stat(folder.c_str(), &st), 0);
                EXPECT_EQ(st.st_uid, 0u);
                EXPECT_EQ(st.st_mode & 07777, 0700u);
                fs::remove_all(folder);
            } else {
                EXPECT_EQ(r.out, no_value);
            }
            EXPECT_EQ(folder_entries(theirs), std::vector<std::string>{});
        }
    }
}

// ---------------------------------------------------------------- runs at once

TEST(Memory, ParallelIncrementsLoseNothing) {
    // a hundred runs started at once from as many threads of an emulated
    // process: now and then a forked child of the emulator hangs before it
    // starts the run (the lock itself is the same code on every CPU)
    if (under_emulator()) GTEST_SKIP() << "the emulator cannot start runs from many threads at once";
    state s;
    s.holds("KEEP=yes\nPLOVIK=1\n");
    constexpr int runs = 100;
    std::vector<run_result> results(runs);
    std::vector<std::thread> threads;
    for (int i = 0; i < runs; ++i) threads.emplace_back([&, i] { results[std::size_t(i)] = s.run("@+1"); });
    for (auto& t : threads) t.join();
    std::set<std::string> seen;
    for (const run_result& r : results) {
        EXPECT_EQ(r.status, 0) << r.out;
        seen.insert(r.out);
    }
    EXPECT_EQ(seen.size(), std::size_t(runs)) << "two runs added 1 to the same value";
    EXPECT_EQ(s.text(), "KEEP=yes\nPLOVIK=101\n");
}

// Holds the memory's lock from this process, as another run would: the lock
// is on the memory's folder, which a store's rename does not replace.
struct lock_holder {
    int fd;
    lock_holder(const std::string& file, int how)
        : fd(::open(fs::path(file).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, how), 0);
    }
    ~lock_holder() { release(); }
    void release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const std::string locked = "plovik: the memory stayed locked by another run; the result is not stored\n";

// A run waits for the lock only so long: then it recalls without the lock
// and stores nothing, says so, and still shows its result and status.
TEST(Memory, WaitingForTheLockIsBounded) {
    state s;
    s.holds("PLOVIK=5\n");
    {
        lock_holder held(s.file, LOCK_EX);
        for (const char* expr : {"@+1", "9"}) {
            SCOPED_TRACE(expr);
            auto start = std::chrono::steady_clock::now();
            run_result r = s.run(expr);
            double waited = seconds_since(start);
            EXPECT_EQ(r.out, std::string(expr) + " = " + (expr[0] == '@' ? "6" : "9") + "\n");
            EXPECT_EQ(r.err, banner + locked);
            EXPECT_EQ(r.status, 0);
            EXPECT_GE(waited, 1.5);
            EXPECT_LT(waited, 8.0);
        }
        EXPECT_EQ(s.text(), "PLOVIK=5\n");
    }
    // a lock let go while a run waits: the run goes on and stores
    lock_holder held(s.file, LOCK_EX);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.release();
    });
    auto start = std::chrono::steady_clock::now();
    expect_result(s.run("@*3"), "@*3 = 15");
    EXPECT_LT(seconds_since(start), 1.5);
    release.join();
    EXPECT_EQ(s.text(), "PLOVIK=15\n");
}

// A --stdin batch holds the memory only for the moments it reads and
// stores: while it waits for its next line, other runs store and --recall
// answers at once. It reads the memory once, chains its own results, and
// stores its last one at its end: the last writer wins.
TEST(Memory, ABatchHoldsNoLockWhileItRuns) {
    state s;
    s.holds("KEEP=1\nPLOVIK=5\n");
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv_s = {"plovik", "--terse", "--stdin"}, env_s = s.env;
    std::vector<char*> argv = c_strings(argv_s), envp = c_strings(env_s);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, plovik_binary(), &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    auto send = [&](const char* line) {
        ASSERT_EQ(::write(in[1], line, std::strlen(line)), ssize_t(std::strlen(line)));
    };

    send("@+1\n");  // the batch recalls the memory, and then waits for its next line
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double store = 10, recall = 10;  // the best of three, in seconds
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        expect_result(s.run(std::to_string(7 + i)), std::to_string(7 + i) + " = " + std::to_string(7 + i));
        store = std::min(store, seconds_since(start));
        run_spec spec;
        spec.args = {"--recall"};
        spec.env = s.env;
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(run_binary(spec).out, std::to_string(7 + i) + "\n");
        recall = std::min(recall, seconds_since(start));
    }
    EXPECT_LT(store, 0.1);
    EXPECT_LT(recall, 0.1);
    EXPECT_EQ(s.text(), "KEEP=1\nPLOVIK=9\n");

    send("@*2\n");  // the batch's own result, not what others stored
    ::close(in[1]);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) got.append(buf, std::size_t(n));
    ::close(out[0]);
    int status;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(got, "6\n12\n");
    EXPECT_EQ(s.text(), "KEEP=1\nPLOVIK=12\n");
}

// A reader that stores nothing shares the lock with other readers and
// waits for a writer, which may write in place.
TEST(Memory, APeekSharesTheLock) {
    state s;
    s.holds("PLOVIK=5\n");
    const std::string xdg = "XDG_STATE_HOME=" + s.home;
    const char* envp[] = {xdg.c_str(), nullptr};
    env_open(envp);
    {
        lock_holder reader(s.file, LOCK_SH);
        auto start = std::chrono::steady_clock::now();
        const char* v = master_env_lookup("PLOVIK", ENV_READ);
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v, "5");
        EXPECT_LT(seconds_since(start), 1.0);
    }
    master_env_close();  // a run reads once; the next one reads afresh
    {
        lock_holder writer(s.file, LOCK_EX);
        auto start = std::chrono::steady_clock::now();
        const char* v = master_env_lookup("PLOVIK", ENV_READ);
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v, "5");  // read without the lock, in the end
        EXPECT_GE(seconds_since(start), 1.5);
    }
    master_env_close();
    EXPECT_EQ(master_env_lookup("OTHER", ENV_READ), nullptr);
    master_env_close();
    env_open(nullptr);
}

// Runs in one process: whichever way a run ends after recalling, it lets
// go of the file and its lock, and leaves no descriptor open.
TEST(Memory, InProcessRunsLetGoOfTheFile) {
    auto open_fds = [] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) n += e.path().filename() != "." ? 1 : 0;
        return n;
    };
    state s;
    s.holds("PLOVIK=1\n");
    std::size_t before = open_fds();
    struct row {
        const char* expr;
        int status;
    } rows[] = {
        {"@+1", 0},        // a result, stored
        {"@*0+@", 0},      // the same value: nothing written
        {"@+(", 1},        // a numbered report after the recall
        {"@*2E309", 132},  // a trap after the recall
        {"@/0", 1},
    };
    for (int i = 0; i < 50; ++i) {
        for (const row& c : rows) {
            run_spec spec;
            spec.args = {c.expr};
            spec.env = s.env;
            ASSERT_EQ(run_in_process(spec).status, c.status) << c.expr;
        }
    }
    EXPECT_EQ(open_fds(), before);
    EXPECT_EQ(s.text(), "PLOVIK=51\n");
    // another process finds the file free at once
    auto start = std::chrono::steady_clock::now();
    expect_result(s.run("@+1"), "@+1 = 52");
    EXPECT_LT(seconds_since(start), 1.5);
}

// A run whose output blocks (a full pipe) does not hold the memory's lock
// meanwhile: another run stores at once. When it can write, it stores its
// result unless another run stored since its recall, and then says so; a
// write that fails stores nothing.
TEST(Memory, ARunWaitingForItsOutputHoldsNoLock) {
    if (under_emulator()) GTEST_SKIP() << "the emulator's calls hide where the run waits";
    // a pipe filled to the brim, which a run's output then waits on
    struct full_pipe {
        int fd[2] = {-1, -1};
        full_pipe() {
            EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0);
            int flags = ::fcntl(fd[1], F_GETFL);
            ::fcntl(fd[1], F_SETFL, flags | O_NONBLOCK);
            char block[4096] = {};
            while (::write(fd[1], block, sizeof block) > 0) {
            }
            ::fcntl(fd[1], F_SETFL, flags);
        }
        ~full_pipe() {
            for (int f : fd)
                if (f >= 0) ::close(f);
        }
        std::string drain() {  // all that comes until the writers are gone
            ::close(fd[1]);
            fd[1] = -1;
            std::string got;
            char buf[65536];
            for (ssize_t n; (n = ::read(fd[0], buf, sizeof buf)) > 0;) got.append(buf, std::size_t(n));
            return got;
        }
    };
    // starts plovik -q expr with its output into the pipe, and waits until
    // it waits for the pipe; its standard error goes to err_file
    auto start_blocked = [](const state& s, full_pipe& p, const std::string& expr, const std::string& err_file) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, p.fd[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> argv_s = {"plovik", "-q", expr}, env_s = s.env;
        std::vector<char*> argv = c_strings(argv_s), envp = c_strings(env_s);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, plovik_binary(), &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string wchan;
        while (wchan.find("pipe") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            wchan = read_file("/proc/" + std::to_string(pid) + "/wchan");
        }
        EXPECT_NE(wchan.find("pipe"), std::string::npos) << "the run did not come to wait for its output";
        return pid;
    };
    auto wait_status = [](pid_t pid) {
        int st = 0;
        EXPECT_EQ(::waitpid(pid, &st, 0), pid);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    };
    const std::string changed = "plovik: the memory changed while the result was written; the result is not stored\n";
    {
        // another run stores meanwhile, at once: the blocked one then stores nothing, and says so
        state s;
        s.holds("KEEP=1\nPLOVIK=5\n");
        full_pipe p;
        pid_t pid = start_blocked(s, p, "@+1", s.home + "/err");
        double store = 10;  // the best of three, in seconds
        for (int i = 0; i < 3; ++i) {
            auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(s.run(std::to_string(7 + i)).status, 0);
            store = std::min(store, seconds_since(start));
        }
        EXPECT_LT(store, 0.1);
        EXPECT_EQ(s.text(), "KEEP=1\nPLOVIK=9\n");
        std::string out = p.drain();
        EXPECT_EQ(wait_status(pid), 0);
        EXPECT_EQ(out.substr(out.size() - 8), "@+1 = 6\n");
        EXPECT_EQ(read_file(s.home + "/err"), changed);
        EXPECT_EQ(s.text(), "KEEP=1\nPLOVIK=9\n");
    }
    // another run stores the value that the blocked one recalled, or the one
    // it is about to store: only the stamp tells that store from none, and
    // the blocked run still stores nothing
    struct same_value {
        std::string before, other, after;
    } same_values[] = {
        {"KEEP=1\nPLOVIK=5\n", "5", "KEEP=1\n" + stored_lines("5", "1")},
        {"KEEP=1\nPLOVIK=5\nPLOVIK_STAMP=41\n", "2+3", "KEEP=1\n" + stored_lines("5", "42", 25)},
        {"KEEP=1\nPLOVIK=5\nPLOVIK_STAMP=41\n", "6", "KEEP=1\n" + stored_lines("6", "42", 25)},
    };
    for (const same_value& c : same_values) {
        SCOPED_TRACE(c.before + "another run stores " + c.other);
        state s;
        s.holds(c.before);
        full_pipe p;
        pid_t pid = start_blocked(s, p, "@+1", s.home + "/err");
        EXPECT_EQ(s.run(c.other).status, 0);
        std::string out = p.drain();
        EXPECT_EQ(wait_status(pid), 0);
        EXPECT_EQ(out.substr(out.size() - 8), "@+1 = 6\n");
        EXPECT_EQ(read_file(s.home + "/err"), changed);
        EXPECT_EQ(s.raw_text(), c.after);
    }
    {
        // no other store: the blocked run stores its result once it is written
        state s;
        s.holds("PLOVIK=5\n");
        full_pipe p;
        pid_t pid = start_blocked(s, p, "@+1", s.home + "/err");
        run_spec recall;
        recall.args = {"--recall"};
        recall.env = s.env;
        EXPECT_EQ(run_binary(recall).out, "5\n");
        p.drain();
        EXPECT_EQ(wait_status(pid), 0);
        EXPECT_EQ(read_file(s.home + "/err"), "");
        EXPECT_EQ(s.text(), "PLOVIK=6\n");
    }
    {
        // the reader goes away: the run ends quietly, and nothing is stored
        state s;
        s.holds("PLOVIK=5\n");
        full_pipe p;
        pid_t pid = start_blocked(s, p, "@+1", s.home + "/err");
        ::close(p.fd[0]);
        p.fd[0] = -1;
        EXPECT_EQ(wait_status(pid), 141);
        EXPECT_EQ(read_file(s.home + "/err"), "");
        EXPECT_EQ(s.text(), "PLOVIK=5\n");
    }
}

// ---------------------------------------------------------------- failures while storing

// A store that cannot write all of its text puts the old text back.
TEST(Memory, AFileSizeLimitKeepsTheOldText) {
    // a file that reaches past the limit (512 or 1024 bytes, whatever the
    // shell's block) and a new text longer still
    std::string old_text = "PLOVIK=1\n" + filler(1011);
    struct row {
        const char* limit;
        std::string before;
    } rows[] = {
        {"0", ""},
        {"0", old_text},
        {"1", old_text},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(std::string("ulimit -f ") + c.limit + ", a file of " + std::to_string(c.before.size()));
        state s;
        if (!c.before.empty()) s.holds(c.before);
        run_spec spec;
        spec.args = {"-c", std::string("ulimit -f ") + c.limit + "; exec \"$0\" \"$@\"", plovik_binary(), "1/3"};
        spec.env = s.env;
        spec.argv0 = "sh";
        run_result r = run_program("/bin/sh", spec);
        EXPECT_EQ(r.out, "1/3 = 0.3333333333333333\n");
        EXPECT_EQ(r.status, 0);
        if (c.before.empty())
            EXPECT_EQ(s.run("@").out, no_value);
        else
            EXPECT_EQ(s.text(), c.before);
    }
}

// Whether this run may mount a file system of its own in a private mount
// namespace (root, with unshare and the right to mount): the path of
// unshare, or "" when it may not.
std::string private_mounts() {
    static const std::string usable = [] {
        std::string unshare = on_path("unshare");
        if (::geteuid() != 0 || unshare.empty() || under_emulator()) return std::string();
        std::string dir = temp_dir();
        run_spec spec;
        spec.argv0 = "unshare";
        spec.args = {"-m", "--propagation", "private", "/bin/sh", "-c", "mount -t tmpfs -o size=16k tmpfs \"$0\"", dir};
        return run_program(unshare.c_str(), spec).status == 0 ? unshare : std::string();
    }();
    return usable;
}

// A store that cannot write its new text, whatever stops it, says why on
// standard error and leaves the old text, and nothing beside it; the result
// is shown and the status is 0, as for every store that does not land.
TEST(Memory, AStoreThatDoesNotLandSaysWhy) {
    const bool root = ::geteuid() == 0;
    const std::string old_text = "A=1\nPLOVIK=5\nPLOVIK_STAMP=1\nB=2\n";
    const std::string cannot_write = "the memory file cannot be written: ";
    const std::string cannot_make = "the memory file's new text cannot be made: ";
    struct row {
        const char* what;
        bool mounts;          // needs a mount of its own (root)
        std::string prepare;  // shell commands before the run; $d is the state folder
        std::string run;      // how plovik is run: "$0" "$@" is plovik and its expression
        std::string why;
        std::vector<std::string> entries = {"environment"};  // the memory folder's afterwards
    } rows[] = {
        {"a full disk", true,
         "mount -t tmpfs -o size=64k,mode=0700 tmpfs \"$d\"; mkdir -m 700 \"$d/plovik\"; printf '" + old_text +
             "' >\"$d/plovik/environment\"; chmod 600 \"$d/plovik/environment\"; "
             "dd if=/dev/zero of=\"$d/fill\" bs=4096 2>/dev/null || true",
         "\"$0\" \"$@\"", cannot_write + std::strerror(ENOSPC)},
        {"a file size limit", false, "", "(ulimit -f 0; exec \"$0\" \"$@\")", cannot_write + std::strerror(EFBIG)},
        // root writes through any mode: a read-only mount stops it
        {"a read-only folder", root,
         root ? "mount --bind \"$d/plovik\" \"$d/plovik\"; mount -o remount,bind,ro \"$d/plovik\""
              : "chmod 500 \"$d/plovik\"",
         "\"$0\" \"$@\"; s=$?; chmod 700 \"$d/plovik\" 2>/dev/null; (exit $s)",
         root ? cannot_write + std::strerror(EROFS) : cannot_make + std::strerror(EACCES)},
        {"a folder named like the new text",
         false,
         "mkdir \"$d/plovik/environment.new\"",
         "\"$0\" \"$@\"",
         cannot_make + "something else is named environment.new",
         {"environment", "environment.new"}},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        std::string unshare = c.mounts ? private_mounts() : "";
        if (c.mounts && unshare.empty()) {
            std::printf("skipped \"%s\": it needs root, unshare and the right to mount\n", c.what);
            continue;
        }
        state s;
        s.holds(old_text);
        std::string seen = temp_dir();  // what the run leaves, seen from inside its mounts
        // $0 is plovik; the folders $1 and $2 are shifted away for its "$@"
        std::string script = "d=$1; o=$2; shift 2; set -e; " + (c.prepare.empty() ? std::string(":") : c.prepare) +
                             "; set +e; " + c.run +
                             "; s=$?; cat \"$d/plovik/environment\" >\"$o/text\"; ls -A \"$d/plovik\" >\"$o/entries\"; "
                             "exit $s";
        run_spec spec;
        spec.env = s.env;
        std::vector<std::string> sh = {"/bin/sh", "-c", script, plovik_binary(), s.home, seen, "1/3"};
        if (c.mounts) {
            spec.argv0 = "unshare";
            spec.args = {"-m", "--propagation", "private"};
            spec.args.insert(spec.args.end(), sh.begin(), sh.end());
        } else {
            spec.argv0 = "sh";
            spec.args.assign(sh.begin() + 1, sh.end());
        }
        run_result r = run_program(c.mounts ? unshare.c_str() : "/bin/sh", spec);
        EXPECT_EQ(r.out, "1/3 = 0.3333333333333333\n");
        EXPECT_EQ(r.err, banner + not_stored(c.why));
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(read_file(seen + "/text") == old_text) << "the old text is gone";
        std::string entries;
        for (const std::string& e : c.entries) entries += e + "\n";
        EXPECT_EQ(read_file(seen + "/entries"), entries);
    }
}

// ---------------------------------------------------------------- killed writers

// The calls of the memory's reads and writes, each slowed by the delay.
const char* const slowed_calls = "openat,openat2,mkdirat,newfstatat,fstat,flock,pread64,pwrite64,ftruncate,write";
constexpr int call_delay_us = 4000;

// Runs plovik on expr under strace, every call of slowed_calls waiting
// call_delay_us before it runs, and kills it with SIGKILL kill_after_us
// after it started (never, when negative). Returns how long it ran, in µs.
long traced_run(const std::string& strace, const state& s, const std::string& expr, long kill_after_us) {
    int pid_pipe[2];
    if (::pipe2(pid_pipe, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, pid_pipe[1], 3);
    std::string inject = std::string("inject=") + slowed_calls + ":delay_enter=" + std::to_string(call_delay_us);
    std::vector<std::string> argv_s = {strace,
                                       "-f",
                                       "-qq",
                                       "-o",
                                       "/dev/null",
                                       "-e",
                                       std::string("trace=") + slowed_calls,
                                       "-e",
                                       inject,
                                       "/bin/sh",
                                       "-c",
                                       "echo $$ >&3; exec \"$@\"",
                                       "sh",
                                       plovik_binary(),
                                       expr};
    std::vector<std::string> env_s = s.env;
    std::vector<char*> argv = c_strings(argv_s), envp = c_strings(env_s);
    pid_t tracer;
    int rc = posix_spawn(&tracer, strace.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(pid_pipe[1]);
    if (rc != 0) {
        ::close(pid_pipe[0]);
        return -1;
    }
    // the shell's pid, which plovik takes over when the shell execs it
    std::string line;
    char c;
    while (::read(pid_pipe[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(pid_pipe[0]);
    auto start = std::chrono::steady_clock::now();
    if (!line.empty() && kill_after_us >= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(kill_after_us));
        ::kill(pid_t(std::stol(line)), SIGKILL);
    }
    int st;
    ::waitpid(tracer, &st, 0);
    return long(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

// The file's text less the blank lines at its end that a writer killed
// before cutting the file to its new length leaves.
std::string without_padding(std::string text) {
    while (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n') text.pop_back();
    return text;
}

// What a writer killed between naming its new text and renaming it over
// the file leaves beside it: a whole text that a store meant to write
// (one of `texts`), under the one name a store uses, which the next store
// takes over.
void expect_new_text_beside(const state& s, const std::vector<std::string>& texts) {
    EXPECT_EQ(folder_entries(s.home + "/plovik"), (std::vector<std::string>{"environment", "environment.new"}));
    std::string left = without_stamp(read_file(s.file + ".new"));
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), left) != texts.end())
        << "a text left beside the file is none that a store meant to write";
}

// A writer killed at any point of a run leaves the old text or the new one
// (perhaps padded with blank lines), never a mixture, and no other file but
// perhaps the new text beside it.
TEST(Memory, AKilledWriterLeavesTheOldTextOrTheNew) {
    // strace would slow the emulator's own calls, not the program's
    if (under_emulator()) GTEST_SKIP() << "writers cannot be slowed and killed under an emulator";
    std::string strace = on_path("strace");
    if (strace.empty()) {
        if (std::getenv("CI") != nullptr) FAIL() << "strace is not installed (apt-get install strace)";
        GTEST_SKIP() << "strace is not installed (apt-get install strace): writers cannot be slowed and killed";
    }
    struct row {
        const char* what;
        std::string before;  // "" for no file
        std::string expr;
        std::string after;
    } rows[] = {
        {"a shorter text", "KEEP=1\nPLOVIK=123456.75\nTAIL=2\n", "@-@+5", "KEEP=1\nPLOVIK=5\nTAIL=2\n"},
        {"a longer text", "KEEP=1\nPLOVIK=5\n", "@*100000+0.25", "KEEP=1\nPLOVIK=500000.25\n"},
        {"a new file", "", "6", "PLOVIK=6\n"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        // how long a whole run takes so slowed
        state probe;
        if (!c.before.empty()) probe.holds(c.before);
        long whole = traced_run(strace, probe, c.expr, -1);
        ASSERT_GT(whole, 0) << "strace could not run plovik";
        ASSERT_EQ(probe.text(), c.after) << "a slowed run did not store";

        // kills every half delay from the start to past the end, all at once,
        // and one more run that is not killed: on a loaded machine the runs
        // take longer than the probe did, and every kill may come before
        // the store
        std::size_t points = std::min<std::size_t>(std::size_t(whole * 5 / 4 / (call_delay_us / 2)) + 2, 200);
        std::vector<state> states(points + 1);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i <= points; ++i) {
            if (!c.before.empty()) states[i].holds(c.before);
            long kill_after = i < points ? long(i) * (call_delay_us / 2) : -1;
            threads.emplace_back([&, i, kill_after] { traced_run(strace, states[i], c.expr, kill_after); });
        }
        for (auto& t : threads) t.join();
        int old_seen = 0, new_seen = 0;
        for (std::size_t i = 0; i <= points; ++i) {
            SCOPED_TRACE(i < points ? "killed after " + std::to_string(i * (call_delay_us / 2)) + " µs" : "not killed");
            const state& st = states[i];
            std::vector<std::string> entries = folder_entries(st.home + "/plovik");
            bool no_file = entries.empty();
            if (!no_file) {
                EXPECT_EQ(entries[0], "environment");
                if (entries.size() > 1) expect_new_text_beside(st, {c.after});
            }
            std::string text = no_file ? "" : without_padding(st.text());
            EXPECT_TRUE(text == c.before || text == c.after) << text;
            old_seen += text == c.before;
            new_seen += text == c.after;
        }
        EXPECT_GT(old_seen, 0) << "no kill came before the store";
        EXPECT_GT(new_seen, 0) << "no run finished its store";
    }
}

// The digits of the file's first stamp line for PLOVIK, or "".
std::string stamp_in(const std::string& text) {
    std::size_t at = text.rfind("PLOVIK_STAMP=", 0) == 0 ? 0 : text.find("\nPLOVIK_STAMP=");
    if (at == std::string::npos) return "";
    at = text.find('=', at) + 1;
    std::size_t end = text.find_first_not_of("0123456789", at);
    return text.substr(at, end - at);
}

// A writer ended by a signal at a random moment of its store leaves the
// old text or the new one, every other byte as it was, its stamp the old
// one or the next, and nothing beside the file. Each store is 1/@, whose
// value is of another length than the one it replaces (3 and
// 0.3333333333333333, 2 and 0.5), in files of a hundred bytes, a page and
// a byte either side of it, 64 KiB and 400 KB, the value's line between
// other lines. The file is first written by a store that is not ended, as
// a memory of an earlier version of the program would be. The kill comes
// once the result line is out, when the run is about to store (or, for
// some, at once), a random few hundred microseconds later: when it lands
// does not matter to what is checked, only how many land in a store.
// PLOVIK_KILL_RUNS sets the runs for each file (120).
TEST(Memory, ASignalDuringAStoreLeavesTheOldTextOrTheNew) {
    if (under_emulator()) GTEST_SKIP() << "hundreds of runs killed one by one take too long under an emulator";
    const char* runs_asked = std::getenv("PLOVIK_KILL_RUNS");
    const int runs = runs_asked != nullptr ? std::max(std::atoi(runs_asked), 30) : 120;
    constexpr int measured_runs = 20;  // the first runs are not killed: they time the store
    struct row {
        std::size_t size;  // of the file before the first store
        const char* seed;  // the value it holds
    } rows[] = {{100, "3"}, {4095, "2"}, {4096, "3"}, {4097, "2"}, {65536, "3"}, {400000, "2"}};
    const int signals[] = {SIGKILL, SIGTERM, SIGHUP};
    rng random{0x5eed0f5a17u};
    for (const row& c : rows) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes");
        const std::string head = "FIRST=1\n";
        std::string rest;
        const std::size_t room = c.size - head.size() - std::strlen("PLOVIK=\n") - std::strlen(c.seed);
        for (int i = 0; rest.size() + 200 < room; ++i)
            rest += "LINE" + std::to_string(i) + "=" + std::string(std::size_t(i % 97), char('a' + i % 26)) + "\n";
        rest += "Z=" + std::string(room - rest.size() - 3, 'z') + "\n";
        auto text_of = [&](const std::string& value) { return head + "PLOVIK=" + value + "\n" + rest; };
        state s;
        s.holds(text_of(c.seed));
        ASSERT_EQ(read_file(s.file).size(), c.size);

        std::string value = c.seed, stamp;
        int old_left = 0, new_left = 0;
        long store_us = 100;  // how long a store takes, from the result line to the run's end
        std::vector<long> timings;
        for (int i = 0; i < runs; ++i) {
            const bool measured = i < measured_runs;
            int out[2];
            ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_adddup2(&fa, out[1], 1);
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
            std::vector<std::string> argv_s = {"plovik", "-q", "1/@"}, env_s = s.env;
            std::vector<char*> argv = c_strings(argv_s), envp = c_strings(env_s);
            pid_t pid;
            ASSERT_EQ(posix_spawn(&pid, plovik_binary(), &fa, nullptr, argv.data(), envp.data()), 0);
            posix_spawn_file_actions_destroy(&fa);
            ::close(out[1]);
            std::string line;
            if (measured || i % 8 != 7) {  // most wait for the result line
                char ch;
                while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
            }
            auto line_seen = std::chrono::steady_clock::now();
            const int sig = signals[(i / 2) % 3];
            if (!measured) {
                // somewhere in the store, or just past its end
                struct timespec pause = {0, long(random.below(int(store_us * 3 / 2) + 1)) * 1000};
                ::nanosleep(&pause, nullptr);
                ::kill(pid, sig);
            }
            int status;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ::close(out[0]);
            SCOPED_TRACE("run " + std::to_string(i) + (measured ? "" : ", signal " + std::to_string(sig)));
            std::string raw = read_file(s.file);
            if (measured) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                timings.push_back(long(
                    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - line_seen)
                        .count()));
                if (i == measured_runs - 1) {  // the median: this process may wake late, or the run stall
                    std::sort(timings.begin(), timings.end());
                    store_us = timings[timings.size() / 2];
                }
                ASSERT_EQ(line.rfind("1/@ = ", 0), 0u) << line;
                value = line.substr(6);
                ASSERT_TRUE(without_stamp(raw) == text_of(value)) << "the file differs";
                stamp = stamp_in(raw);
                continue;
            }
            // the value the run would store: the one it replaces, when the file holds another
            const std::string next = line.rfind("1/@ = ", 0) == 0 ? line.substr(6) : "";
            const std::string now = without_stamp(raw), now_stamp = stamp_in(raw);
            const bool old_text = now == text_of(value) && now_stamp == stamp;
            const bool new_text = !next.empty() && now == text_of(next) &&
                                  now_stamp == std::to_string(std::stoul(stamp) + 1);
            if (next.empty() && !old_text && now_stamp == std::to_string(std::stoul(stamp) + 1)) {
                // killed before its line was read: the value it stored, of the two of them
                EXPECT_TRUE(now != text_of(value)) << "a new stamp with the old value";
                value = now.substr(head.size() + 7, now.find('\n', head.size()) - head.size() - 7);
                EXPECT_TRUE(now == text_of(value)) << "the file is neither the old text nor the new one";
                stamp = now_stamp;
                ++new_left;
            } else {
                ASSERT_TRUE(old_text || new_text) << "the file is neither the old text nor the new one";
                (old_text ? old_left : new_left) += 1;
                if (new_text) {
                    value = next;
                    stamp = now_stamp;
                }
            }
            ASSERT_EQ(folder_entries(s.home + "/plovik"), std::vector<std::string>{"environment"});
        }
        RecordProperty("store_us_" + std::to_string(c.size), int(store_us));
        RecordProperty("old_left_" + std::to_string(c.size), old_left);
        RecordProperty("new_left_" + std::to_string(c.size), new_left);
    }
}

// ---------------------------------------------------------------- a signal at the rename

#if defined(__x86_64__)
constexpr std::uint32_t native_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t native_arch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t native_arch = 0;  // renames are not caught here
#endif

// plovik on one expression, started under a seccomp filter that hands each
// of its renames to this process: the run stops at the rename until it is
// let go on, and a signal comes there and at no other moment.
struct held_at_rename {
    pid_t pid = -1;
    int listener = -1;
    seccomp_notif call = {};
    std::string missing;  // why renames cannot be caught here

    held_at_rename(const state& s, const std::string& expr) {
        std::vector<unsigned> renames = {
#ifdef __NR_rename
            __NR_rename,
#endif
#ifdef __NR_renameat
            __NR_renameat,
#endif
            __NR_renameat2,
        };
        std::vector<sock_filter> code = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_arch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        };
        for (std::size_t i = 0; i < renames.size(); ++i)
            code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, renames[i], std::uint8_t(renames.size() - i), 0));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
        sock_fprog prog = {static_cast<unsigned short>(code.size()), code.data()};

        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            missing = std::string("no socket pair: ") + std::strerror(errno);
            return;
        }
        std::vector<std::string> argv_s = {"plovik", "-q", expr}, env_s = s.env;
        std::vector<char*> argv = c_strings(argv_s), envp = c_strings(env_s);
        const char* binary = plovik_binary();
        // the listener goes to this process with one byte: 0, or the errno
        // of the filter that could not be had
        char byte = 0;
        iovec part = {&byte, 1};
        union {
            cmsghdr align;
            char room[CMSG_SPACE(sizeof(int))];
        } control = {};
        msghdr msg = {};
        msg.msg_iov = &part;
        msg.msg_iovlen = 1;
        pid = ::fork();
        if (pid == 0) {  // only calls that are safe after a fork
            ::close(pair[0]);
            int fd = -1;
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
                fd = int(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &prog));
            if (fd < 0) {
                byte = char(errno != 0 ? errno : EINVAL);
            } else {
                msg.msg_control = control.room;
                msg.msg_controllen = sizeof control.room;
                cmsghdr* c = CMSG_FIRSTHDR(&msg);
                c->cmsg_level = SOL_SOCKET;
                c->cmsg_type = SCM_RIGHTS;
                c->cmsg_len = CMSG_LEN(sizeof(int));
                std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
            }
            if (::sendmsg(pair[1], &msg, 0) != 1 || fd < 0) ::_exit(126);
            ::close(fd);
            for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);  // however this process started
            int null = ::open("/dev/null", O_RDWR);
            if (::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(127);
            ::execve(binary, argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(pair[1]);
        if (pid < 0) {
            ::close(pair[0]);
            missing = std::string("no fork: ") + std::strerror(errno);
            return;
        }
        msg.msg_control = control.room;
        msg.msg_controllen = sizeof control.room;
        ssize_t got = ::recvmsg(pair[0], &msg, MSG_CMSG_CLOEXEC);
        ::close(pair[0]);
        cmsghdr* c = got == 1 ? CMSG_FIRSTHDR(&msg) : nullptr;
        if (byte == 0 && c != nullptr && c->cmsg_type == SCM_RIGHTS)
            std::memcpy(&listener, CMSG_DATA(c), sizeof listener);
        if (listener < 0)
            missing = std::string("no seccomp notifications here: ") + std::strerror(byte != 0 ? byte : EINVAL);
    }
    ~held_at_rename() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (listener >= 0) ::close(listener);
    }

    // Whether the run came to a rename, where it now waits.
    bool at_rename() {
        pollfd p = {listener, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1) return false;
        call = {};
        return ::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) == 0;
    }

    // Whether the run holds the signal off as it waits.
    bool holds_off(int sig) const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1) != 0;
        return false;
    }

    // Lets the run go on with its rename.
    void go_on() {
        seccomp_notif_resp answer = {};
        answer.id = call.id;
        answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        EXPECT_EQ(::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer), 0) << std::strerror(errno);
    }

    // The exit status (128 and the signal, for one a signal ended), or -1
    // when it did not end in time.
    int status() {
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < end; ::usleep(1000)) {
            int st = 0;
            if (::waitpid(pid, &st, WNOHANG) != pid) continue;
            pid = -1;
            return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        return -1;
    }
};

// A signal that comes while a store renames its new text over the file is
// held off until the rename is done: the file holds the new text, nothing
// is left beside it, and then the signal ends the run.
TEST(Memory, ASignalAtTheRenameLeavesNothingBeside) {
    if (under_emulator()) GTEST_SKIP() << "the filter would catch the emulator's calls, not the program's";
    if (native_arch == 0) GTEST_SKIP() << "renames are caught on x86-64 and arm64 only";
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        state s;
        s.holds("KEEP=1\nPLOVIK=5\n");
        held_at_rename run(s, "123.5");  // a longer text: a new file renamed over the old one
        if (!run.missing.empty()) GTEST_SKIP() << run.missing;
        ASSERT_TRUE(run.at_rename()) << "the run came to no rename";
        ASSERT_EQ(::kill(run.pid, sig), 0);
        // a run that takes the signal now ends in its rename
        if (run.holds_off(sig)) run.go_on();
        EXPECT_EQ(run.status(), 128 + sig);
        EXPECT_EQ(folder_entries(s.home + "/plovik"), std::vector<std::string>{"environment"});
        EXPECT_EQ(s.text(), "KEEP=1\nPLOVIK=123.5\n");
    }
}

// ---------------------------------------------------------------- shell integration

// Each snippet calls the binary that printed it by its absolute path, as
// one quoted word, and nothing from the file is ever code.
TEST(ShellInit, PrintsTheSnippetAlone) {
    if (under_emulator()) GTEST_SKIP() << "a shell cannot start a binary of another CPU by its path";
    state s;
    std::string path = fs::canonical(plovik_binary()).string();
    std::string quoted = "'" + path + "'";
    struct row {
        const char* shell;
        std::string starts;
    } rows[] = {
        {"sh", "_plovik_alias=$(alias plovik 2>/dev/null) && unalias plovik\nplovik() {\n    " + quoted + " \"$@\""},
        {"bash", "function plovik {\n    " + quoted + " \"$@\""},
        {"zsh", "function plovik {\n    " + quoted + " \"$@\""},
        {"fish", "function __plovik_wrap "},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.shell);
        run_spec spec;
        spec.args = {"--shell-init", c.shell};
        spec.env = s.env;
        run_result r = run_binary(spec);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
        EXPECT_NE(r.out.find(quoted + " --mirror 2>/dev/null"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("command plovik"), std::string::npos);
        // nothing is evaluated but the shell's own text of an alias it puts back
        std::string rest = r.out;
        for (const char* put_back : {"eval \"$_plovik_alias\"", "eval \"alias $_plovik_alias\""})
            if (rest.find(put_back) != std::string::npos) rest.erase(rest.find(put_back), std::strlen(put_back));
        EXPECT_EQ(rest.find("eval"), std::string::npos);
        EXPECT_EQ(r.out.find("source"), std::string::npos);
        EXPECT_EQ(r.out.find(". \""), std::string::npos);
        EXPECT_EQ(r.out.find("environment"), std::string::npos) << "the snippet reads the file itself";
    }
    EXPECT_EQ(folder_entries(s.home), std::vector<std::string>{});
}

// A folder name that a shell would read as quotes, expansions or escapes.
TEST(ShellInit, QuotesThePathForEachShell) {
    if (under_emulator()) GTEST_SKIP() << "a shell cannot start a binary of another CPU by its path";
    std::string dir = temp_dir() + "/a b'c\"d$(e)\\f`g";
    fs::create_directories(dir);
    fs::copy_file(plovik_binary(), dir + "/plovik");
    fs::permissions(dir + "/plovik", fs::perms::owner_all);
    std::string path = fs::canonical(dir + "/plovik").string();
    std::string posix = "'", fish = "'";
    for (char c : path) {
        posix += c == '\'' ? std::string("'\\''") : std::string(1, c);
        fish += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    }
    posix += "'";
    fish += "'";
    for (const char* shell : {"sh", "bash", "zsh", "fish"}) {
        SCOPED_TRACE(shell);
        run_spec spec;
        spec.args = {"--shell-init", shell};
        spec.env = base_env();
        spec.binary = dir + "/plovik";
        run_result r = run_binary(spec);
        EXPECT_EQ(r.status, 0);
        std::string want = (std::string(shell) == "fish" ? fish : posix) +
                           (std::string(shell) == "fish" ? " $argv" : " \"$@\"");
        EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
    }
}

TEST(ShellInit, UnknownShell) {
    for (const char* shell : {"csh", "tcsh", "", "BASH", "bash ", "/bin/bash", "fish\n", "--help"}) {
        SCOPED_TRACE(shell);
        run_spec spec;
        spec.args = {"--shell-init", shell};
        spec.env = base_env();
        run_result r = run_binary(spec);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  std::string("plovik: --shell-init: unknown shell '") + shell + "' (choose bash, zsh, fish or sh)\n");
    }
}

}  // namespace
