#include "support/e2e.h"

#include <gtest/gtest.h>

namespace {

// Whether the text is UTF-8 (a Windows program gets its arguments as
// UTF-16, from which only UTF-8 comes back).
bool utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

struct outcome {
    run_result r;
    std::string stored;
};

// The case run once, with a fresh memory, as the binary or in this process
// (which takes standard input as text, wherever the binary would read it).
outcome run_case(const e2e_case& c, bool in_process) {
    state s;
    if (!c.memory_before.empty()) s.holds(c.memory_before);
    run_spec spec = s.spec(c.args, c.env);
    spec.argv0 = c.argv0;
    spec.no_argv = c.no_argv;
    switch (c.input_kind) {
    case input_from::null_device: break;
    case input_from::pipe:
        spec.has_input = true;
        spec.input = c.input;
        break;
    case input_from::file:
        if (in_process) {
            spec.has_input = true;
            spec.input = c.input;
        } else {
            spec.stdin_file = s.home + "/input";
            write_file(spec.stdin_file, c.input);
        }
        break;
    case input_from::folder: spec.stdin_file = s.home; break;
    case input_from::closed: spec.stdin_closed = true; break;
    }
    run_result r = in_process ? run_in_process(spec) : run_binary(spec);
    return {r, c.stored == not_checked ? not_checked : s.stored()};
}

// Whether wine may have lost the run: now and then, on a loaded machine,
// it fails to start the program, and the run fails having written nothing
// at all; or its loader stops the process in its own exit, after the
// program had run, with status 127 and a line of its own on standard
// error. Such a run is run again (a case that really fails so only runs
// again to the same end, which is then compared).
bool lost_by_wine(const run_result& r) {
    if (!windows_binary() || r.timed_out || r.signaled) return false;
    if (r.status != 0 && r.out.empty() && r.err.empty()) return true;
    return r.status == 127 && r.err.find("Inconsistency detected by ld.so") != std::string::npos;
}

void expect_case(const e2e_case& c, const outcome& o, const char* how) {
    SCOPED_TRACE(how);
    EXPECT_FALSE(o.r.timed_out);
    EXPECT_FALSE(o.r.signaled);
    EXPECT_EQ(o.r.status, c.status);
    EXPECT_EQ(o.r.out, line_ends(c.out));
    EXPECT_EQ(o.r.err, line_ends(c.err));
    EXPECT_EQ(o.stored, c.stored);
}

}  // namespace

std::string describe(const std::vector<std::string>& args) {
    if (args.empty()) return "(no arguments)";
    std::string s;
    for (const std::string& a : args) s += (s.empty() ? "'" : " '") + a.substr(0, 60) + "'";
    return s;
}

void check(const e2e_case& c) {
    SCOPED_TRACE(c.what.empty() ? describe(c.args) : c.what);
    if (c.status < 0) {
        ADD_FAILURE() << "the case states no exit status";
        return;
    }
    if (windows_binary())
        for (const std::string& a : c.args)
            if (!utf8(a)) return;  // no such argument reaches a Windows program
    // an environment that the binary cannot be given as it is (see
    // binary_gets_env) is run in process alone; standard input that is no
    // text, and a name that a Windows build reads by its own rules rather
    // than this system's, are the binary's alone
    std::vector<std::string> env = {"XDG_STATE_HOME=", "HOME="};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const bool by_binary = binary_gets_env(env);
    const bool in_process = c.input_kind != input_from::folder && c.input_kind != input_from::closed &&
                            !(windows_binary() && c.argv0 != "plovik");
    if (!by_binary && !in_process) ADD_FAILURE() << "the case cannot be run";
    if (by_binary) {
        outcome o = run_case(c, false);
        for (int again = 0; again < 2 && lost_by_wine(o.r); ++again) o = run_case(c, false);
        expect_case(c, o, "the binary");
    }
    if (in_process) expect_case(c, run_case(c, true), "in process");
}

void check_all(const std::vector<e2e_case>& cases) {
    for (const e2e_case& c : cases) check(c);
}
