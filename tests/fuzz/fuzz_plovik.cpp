// libFuzzer target: one whole run of plovik, in this process, on arguments,
// environment and stored memory made from the input, with every way a run
// may end checked on its streams and status.
//
// Input layout:
//   byte 0       flags: bit 0 PLOVIK is set (from the next field);
//                bits 1-2 XDG_STATE_HOME: unset, private absolute folder,
//                relative, empty; bits 3-4 HOME, the same four ways;
//                bit 5 the master environment file is written first (its
//                length in the next byte, then that many raw bytes);
//                bit 6 argv[0] is the next field; bit 7 argc is 0
//   byte 1       bit 0 the run is repeated on the same state and must give
//                the same streams; bit 1 junk entries join the environment;
//                bit 2 the memory folders below the base folders do not
//                exist; bit 3 the mark PLOVIK_MIRRORED is set (from the
//                next field); bit 4 the mark also ends in ":" and PLOVIK's
//                value; bit 5 the arguments after the run options are the
//                lines of the standard input of a --stdin run instead
//                (PLOVIK and the mark left out), which must give what
//                single runs of the lines give one after the other
//   the rest     fields separated by NUL bytes: PLOVIK's value, the mark
//                and argv[0] when their flags ask for them, then the
//                arguments
//
// Before the run, "--recall" is run on the same state twice, with and
// without PLOVIK, and must choose between PLOVIK and the file as an
// independent model of the mark says, and "@" must read what it prints.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/driver.h"
#include "functions/table.h"
#include "platform/console.h"
#include "platform/line_input.h"
#include "runtime/c89_atof.h"
#include "runtime/number_text.h"
#include "support/expected.h"

namespace {

namespace fs = std::filesystem;

const char* const library_lines[] = {"pow: DOMAIN error\n", "sin: TLOSS error\n", "cos: TLOSS error\n"};

constexpr std::size_t max_expr = 249;
constexpr std::size_t capture_limit = 16384;  // what a capturing console keeps of a stream

std::string root;        // the private folder of the stored memory
int root_fd = -1;        // the runs' working directory
int home_fd = -1;        // the fuzzer's own
std::string usage_text;  // the usage screen, taken from a run with no expression

struct outcome {
    int status;
    std::string out;
    std::string err;
};

[[noreturn]] void fail(const char* what, const outcome& r) {
    std::fprintf(stderr, "\n*** invariant broken: %s\n*** status %d\n*** stdout (%zu bytes):\n", what, r.status,
                 r.out.size());
    std::fwrite(r.out.data(), 1, r.out.size(), stderr);
    std::fprintf(stderr, "\n*** stderr (%zu bytes):\n", r.err.size());
    std::fwrite(r.err.data(), 1, r.err.size(), stderr);
    std::fprintf(stderr, "\n");
    std::abort();
}
#define EXPECT(cond, r)              \
    do {                             \
        if (!(cond)) fail(#cond, r); \
    } while (0)

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// A line of --trace: the group, a colon, the step and " = " with its result.
bool trace_line(std::string_view line) {
    std::size_t colon = line.find(": ");
    return colon != std::string_view::npos && line.find(" = ", colon) != std::string_view::npos &&
           line.find('\r') == std::string_view::npos;
}

// Removes from the front of s the library's lines, and with `trace` the
// trace's lines, up to the first line that is neither.
void skip_side_lines(std::string_view& s, bool trace) {
    for (;;) {
        bool found = false;
        for (const char* line : library_lines) {
            if (starts_with(s, line)) {
                s.remove_prefix(std::strlen(line));
                found = true;
                break;
            }
        }
        std::size_t end = s.find('\n');
        if (!found && trace && end != std::string_view::npos && trace_line(s.substr(0, end))) {
            s.remove_prefix(end + 1);
            found = true;
        }
        if (!found) return;
    }
}

// The number text: at most 16 significant digits, no trailing zeros after
// a point, fixed notation for decimal exponents -4 to 20, otherwise d.ddde+ddd.
bool valid_number_text(std::string_view v) {
    if (starts_with(v, "-")) {
        v.remove_prefix(1);
        if (v == "0") return false;  // negative zero shows as 0
    }
    if (v == "0") return true;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t e = v.find('e');
    if (e != std::string_view::npos) {
        std::string_view m = v.substr(0, e), x = v.substr(e + 1);
        if (m.empty() || m[0] < '1' || m[0] > '9') return false;
        if (m.size() > 1) {
            if (m.size() < 3 || m[1] != '.' || m.back() == '0') return false;
            for (char c : m.substr(2))
                if (!digit(c)) return false;
            if (m.size() - 1 > 16) return false;
        }
        if (x.size() != 4 || (x[0] != '+' && x[0] != '-')) return false;
        for (char c : x.substr(1))
            if (!digit(c)) return false;
        int ex = std::atoi(std::string(x.substr(1)).c_str()) * (x[0] == '-' ? -1 : 1);
        return (ex < -4 || ex > 20) && ex >= -324 && ex <= 308;
    }
    std::size_t point = v.find('.');
    std::string_view ip = v.substr(0, point);
    std::string_view fp = point == std::string_view::npos ? std::string_view() : v.substr(point + 1);
    if (ip.empty()) return false;
    if (point != std::string_view::npos && (fp.empty() || fp.back() == '0')) return false;
    for (char c : ip)
        if (!digit(c)) return false;
    for (char c : fp)
        if (!digit(c)) return false;
    std::string digits;
    if (ip == "0") {
        if (fp.empty()) return false;
        std::size_t zeros = fp.find_first_not_of('0');
        if (zeros > 3) return false;  // below 1e-4 is exponent form
        digits = std::string(fp.substr(zeros));
    } else {
        if (ip[0] == '0' || ip.size() > 21) return false;  // 1e21 and up is exponent form
        digits = std::string(ip) + std::string(fp);
        if (fp.empty()) digits.erase(digits.find_last_not_of('0') + 1);
    }
    return !digits.empty() && digits.size() <= 16;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The name reports begin with, from argv[0].
std::string expected_name(const char* argv0) {
    if (argv0 == nullptr || argv0[0] == '\0' || std::strcmp(argv0, "C") == 0) return "PLOVIK";
    std::string base = argv0;
    std::size_t slash = base.rfind('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    if (dot != std::string::npos) base = base.substr(0, dot);
    if (base.size() > 15) base.resize(15);
    for (char& c : base) c = upper(c);
    return base;
}

// The run options in front of the expression, as the program reads them.
struct run_words {
    bool quiet = false, terse = false, trace = false, strict = false, lines = false;
    std::size_t count = 0;  // words taken
};

run_words read_words(const std::vector<std::string>& args) {
    run_words w;
    for (; w.count < args.size(); ++w.count) {
        const std::string& a = args[w.count];
        if (a == "-q" || a == "--quiet")
            w.quiet = true;
        else if (a == "--terse")
            w.quiet = w.terse = true;
        else if (a == "--trace")
            w.trace = true;
        else if (a == "--strict")
            w.strict = true;
        else if (a == "--stdin" || a == "-i" || a == "--interactive")
            w.lines = true;
        else
            break;
    }
    return w;
}

const std::string no_recall = "plovik: no value stored in PLOVIK memory\n";

// The action the words ask for: the index of --help, -h, --version, -V,
// --recall, --mirror or --shell-init (with the one word after it) when
// nothing but run options stands before and after it, else -1.
int action_at(const std::vector<std::string>& args) {
    auto run_option = [](const std::string& a) {
        return a == "-q" || a == "--quiet" || a == "--terse" || a == "--trace" || a == "--strict" || a == "--stdin" ||
               a == "-i" || a == "--interactive";
    };
    int found = -1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (run_option(a)) continue;
        bool action = a == "--help" || a == "-h" || a == "--version" || a == "-V" || a == "--recall" ||
                      a == "--mirror" || a == "--shell-init";
        if (!action || found >= 0) return -1;
        found = int(i);
        if (a == "--shell-init") {
            if (i + 1 == args.size()) return -1;
            ++i;
        }
    }
    return found;
}
bool is_option(const std::vector<std::string>& args) { return action_at(args) >= 0; }

// Checks that a numbered report for `expr` is exactly what `out` holds
// (after any usage screen) and that its caret is where its number says.
void check_report(const outcome& r, std::string_view out, const std::string& name, const std::string& expr,
                  bool truncated) {
    std::string head = name + ": error number ";
    EXPECT(starts_with(out, head), r);
    out.remove_prefix(head.size());
    std::size_t colon = out.find(": ");
    EXPECT(colon != std::string_view::npos && colon >= 1 && colon <= 2, r);
    int number = std::atoi(std::string(out.substr(0, colon)).c_str());
    EXPECT(number >= 0 && number < message_count, r);
    EXPECT(out.substr(0, colon) == std::to_string(number), r);
    out.remove_prefix(colon + 2);
    std::string rest = std::string(messages[number]) + "\n" + expr + "\n";
    EXPECT(starts_with(out, rest), r);
    out.remove_prefix(rest.size());
    std::size_t caret = out.find_first_not_of(' ');
    EXPECT(caret != std::string_view::npos && out.substr(caret) == "^\n", r);
    EXPECT(caret <= expr.size(), r);

    // numbers no check raises, and the ones tied to a kind of text
    EXPECT(number != 4 && number != 5 && number != 10 && number != 11 && number != 16, r);
    EXPECT((number == 0) == expr.empty(), r);
    EXPECT((number == 25) == truncated, r);
    char at = caret < expr.size() ? expr[caret] : '\0';
    auto in = [](const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; };
    const char* known = " \t@0123456789.DE-+/*%^()ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    switch (number) {
    case 0: EXPECT(caret == 0, r); break;
    case 1: EXPECT(!in(known, at), r); break;
    case 2: EXPECT(at == '.', r); break;
    case 3: EXPECT(in("0123456789", at), r); break;
    case 6: EXPECT(!in("ABCDEFGHIJKLMNOPQRSTUVWXYZ(", at), r); break;
    case 7: EXPECT(in("ABCDEFGHIJKLMNOPQRSTUVWXYZ", at), r); break;
    case 8: EXPECT(caret == expr.find('('), r); break;
    case 9: EXPECT(caret == expr.rfind(')'), r); break;
    case 12:
    case 18:
    case 19:
    case 20: EXPECT(caret == expr.size(), r); break;
    case 17: EXPECT(at == '(', r); break;
    case 22: EXPECT(at == '@', r); break;
    case 25: EXPECT(caret == max_expr, r); break;
    default: break;
    }
}

void check(const outcome& r, const std::vector<std::string>& args, const char* argv0) {
    if (is_option(args)) {
        const std::string& a = args[std::size_t(action_at(args))];
        const bool recalls = a == "--recall" || a == "--mirror";
        EXPECT(r.status == 0 || (a == "--shell-init" && r.status == 2) || (recalls && r.status == 1), r);
        if (r.status == 2) EXPECT(r.out.empty() && !r.err.empty(), r);
        if (r.status == 0) EXPECT(!r.out.empty() && r.err.empty(), r);
        if (a == "--help" || a == "-h")
            EXPECT(starts_with(r.out, usage_text) &&
                       ends_with(r.out, "\nSee plovik(1) for the expression language, the errors and the memory.\n") &&
                       r.err.empty(),
                   r);
        if (a == "--version" || a == "-V")
            EXPECT(starts_with(r.out, "plovik 1.20 (") &&
                       ends_with(r.out, ")\n" + banner.substr(0, banner.find("Free"))) && r.err.empty(),
                   r);
        if (recalls) {
            if (r.status == 1) EXPECT(r.out.empty() && r.err == no_recall, r);
            // --mirror: '#', the stamp's digits and ':' before the number text
            std::size_t from = 0;
            if (a == "--mirror" && r.status == 0) {
                from = r.out.find(':') + 1;
                EXPECT(r.out[0] == '#' && from > 1 && r.out.find_first_not_of("0123456789", 1) == from - 1, r);
            }
            if (r.status == 0)
                EXPECT(ends_with(r.out, "\n") &&
                           valid_number_text(std::string_view(r.out).substr(from, r.out.size() - 1 - from)),
                       r);
        }
        return;
    }

    const run_words words = read_words(args);
    if (words.lines) {  // standard input is empty here
        if (words.count < args.size()) {
            EXPECT(r.status == 2 && r.out.empty() &&
                       r.err == "plovik: --stdin reads its expressions from standard input; none may follow it\n",
                   r);
        } else {
            EXPECT(r.status == 0 && r.out.empty() && r.err == (words.quiet ? "" : banner), r);
        }
        return;
    }
    std::string expr;
    for (std::size_t i = words.count; i < args.size(); ++i)
        for (char c : args[i]) expr += upper(c);
    bool truncated = expr.size() > max_expr;
    if (truncated) expr.resize(max_expr);
    const std::string name = expected_name(argv0);

    // a long trace can fill the capture, and what comes after it is not kept
    if (words.trace && r.err.size() >= capture_limit) {
        EXPECT(r.status == 0 || r.status == 1 || r.status == 3 || r.status == 129 || r.status == 131 || r.status == 132,
               r);
        return;
    }
    std::string_view err_tail = r.err;
    if (!words.quiet) {
        EXPECT(starts_with(r.err, banner), r);
        err_tail.remove_prefix(banner.size());
    }
    // with --strict the library's line ends the run: it is never followed by a value or a report
    if (words.strict && r.status != 3)
        for (const char* line : library_lines) EXPECT(r.err.find(line) == std::string::npos, r);
    skip_side_lines(err_tail, words.trace);

    switch (r.status) {
    case 0: {
        EXPECT(!truncated && !expr.empty(), r);
        EXPECT(expr.find_first_not_of(" \t@0123456789.DE-+/*%^()ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos, r);
        std::string head = words.terse ? "" : expr + " = ";
        EXPECT(starts_with(r.out, head) && ends_with(r.out, "\n"), r);
        std::string_view value = std::string_view(r.out).substr(head.size());
        value.remove_suffix(1);
        EXPECT(valid_number_text(value), r);
        EXPECT(err_tail.empty(), r);
        break;
    }
    case 1: {
        // with --terse the report is on standard error, after the side lines
        std::string_view out = words.terse ? err_tail : std::string_view(r.out);
        if (words.terse) EXPECT(r.out.empty(), r);
        if (expr.empty()) {
            EXPECT(starts_with(out, usage_text), r);
            out.remove_prefix(usage_text.size());
        }
        check_report(r, out, name, expr, truncated);
        if (!words.terse) EXPECT(err_tail.empty(), r);
        break;
    }
    case 3: {
        // the library's line (none for a value clamped to the largest double), then the one line of
        // --strict, which names what the expression wrote: a function, "^" or "the number"
        EXPECT(words.strict && r.out.empty(), r);
        std::vector<std::string> callers = {"^", "the number"};
        for (const func_entry* f = func_table; f->routine != nullptr; ++f) {
            std::string upper = f->name;
            for (char& c : upper) c = char(c - 'a' + 'A');
            callers.push_back(upper);
        }
        bool known = false;
        for (const std::string& caller : callers)
            for (const char* what : {"DOMAIN error", "TLOSS error", "beyond the largest double"})
                known = known || err_tail == "plovik: --strict: " + caller + " gave up: " + what + "\n";
        EXPECT(known, r);
        break;
    }
    case 129:
    case 131:
    case 132: {
        const char* text = r.status == 129 ? "invalid" : r.status == 131 ? "divide by 0" : "overflow";
        const char* digits = r.status == 129 ? "01" : r.status == 131 ? "03" : "04";
        std::string trap = std::string("\r\nrun-time error M61") + digits +
                           ": MATH\r\n- floating-point error: " + text + "\r\n";
        EXPECT(r.out.empty(), r);
        EXPECT(err_tail == trap, r);
        break;
    }
    default: fail("exit status outside 0, 1, 3, 129, 131, 132", r);
    }
}

// One run in this process. With an input, that is its standard input and
// both streams are collected however long; without one, standard input is
// empty and the capture keeps its first capture_limit bytes.
outcome run(const std::vector<std::string>& argv_s, bool no_argv, const std::vector<std::string>& env_s,
            const std::string* input = nullptr) {
    static outcome* collecting;
    outcome r;
    collecting = &r;
    std::vector<const char*> argv, envp;
    if (!no_argv)
        for (const std::string& a : argv_s) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    for (const std::string& e : env_s) envp.push_back(e.c_str());
    envp.push_back(nullptr);
    console_open(true);
    if (input != nullptr)
        console_capture_sink([](console_stream s, const char* text, std::size_t len) {
            (s == CON_OUT ? collecting->out : collecting->err).append(text, len);
        });
    line_input_text(input != nullptr ? input->data() : nullptr, input != nullptr ? input->size() : 0);
    // relative folders land in the private one
    if (fchdir(root_fd) != 0) std::abort();
    r.status = run_plovik(int(argv.size() - 1), argv.data(), envp.data());
    if (fchdir(home_fd) != 0) std::abort();
    if (input != nullptr) {
        console_flush();
        console_capture_sink(nullptr);
    } else {
        r.out = std::string(console_text(CON_OUT));
        r.err = std::string(console_text(CON_ERR));
    }
    return r;
}

// Whether PLOVIK's text is the shell integration's mirror: one of the
// mark's entries, separated by ':' (an empty text never is, nor one that
// begins with '#', a stamp).
bool mirrored(const std::string& text, const std::string* mark) {
    // the stamp at a mark's head is no text, and a mark of more than 255
    // bytes counts as none
    if (mark == nullptr || text.empty() || text[0] == '#' || mark->size() > 255) return false;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = mark->find(':', at);
        if (mark->compare(at, end == std::string::npos ? std::string::npos : end - at, text) == 0) return true;
        if (end == std::string::npos) return false;
        at = end + 1;
    }
}

// "--recall" and "@" on the state as it is: a PLOVIK set by hand is read,
// a mirror gives way to the file, and both agree.
void check_recall(const std::vector<std::string>& env, const std::string* plovik, const std::string* mark) {
    std::vector<std::string> file_env;
    for (const std::string& e : env)
        if (!starts_with(e, "PLOVIK=")) file_env.push_back(e);
    outcome from_file = run({"plovik", "--recall"}, false, file_env);
    check(from_file, {"--recall"}, "plovik");
    outcome r = run({"plovik", "--recall"}, false, env);
    check(r, {"--recall"}, "plovik");
    if (plovik != nullptr && !mirrored(*plovik, mark)) {
        char text[number_text_size];
        number_text(c89_atof(plovik->c_str()), text);
        if (r.status != 0 || r.out != std::string(text) + "\n") fail("a PLOVIK set by hand is not recalled", r);
    } else if (r.status != from_file.status || r.out != from_file.out) {
        fail("a mirrored or missing PLOVIK is recalled instead of the file", r);
    }
    outcome at = run({"plovik", "@"}, false, env);
    if (r.status == 0) {
        if (at.status != 0 || at.out != "@ = " + r.out) fail("\"@\" reads another value than --recall prints", at);
    } else if (at.status != 1 || at.out.find("error number 22:") == std::string::npos) {
        fail("\"@\" finds a value that --recall does not", at);
    }
}

// The folders where the memory may be kept, relative to the private one.
const char* const state_dirs[] = {"xdg/plovik", "home/.local/state/plovik", "xdg-rel/plovik",
                                  "home-rel/.local/state/plovik", ".local/state/plovik"};
const char* const top_dirs[] = {"xdg", "home", "xdg-rel", "home-rel", ".local"};

// Empties the memory folders and lays the stored memory as the input asks:
// `file` is written to each folder, and with `bare` the folders are gone.
// Cheap when there is nothing to do: this runs before every input.
//
// The base folders themselves (xdg, home and the others) are made on every
// path, bare or not, so that the state an input finds never depends on the
// inputs before it: a crash file replays alone to the same verdict.
void reset_state(const std::string* file, bool bare) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        std::string name = entry.path().filename().string();
        bool known = false;
        for (const char* top : top_dirs) known = known || name == top;
        if (!known) fs::remove_all(entry.path(), ec);
    }
    for (const char* top : top_dirs) {
        std::string t = root + "/" + top;
        struct stat st;
        if (lstat(t.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        fs::remove_all(t, ec);
        fs::create_directories(t, ec);
    }
    for (const char* dir : state_dirs) {
        std::string d = root + "/" + dir;
        if (bare) {
            // the folders below the base one, which a run may make; never the base
            std::string below = dir;
            fs::remove_all(root + "/" + below.substr(0, below.find('/', below.find('/') + 1)), ec);
            continue;
        }
        if (DIR* h = opendir(d.c_str())) {
            while (dirent* e = readdir(h)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                std::string path = d + "/" + e->d_name;
                if (unlink(path.c_str()) != 0) fs::remove_all(path, ec);
            }
            closedir(h);
        } else {
            fs::remove_all(d, ec);  // not a folder any more
            fs::create_directories(d, ec);
        }
        if (file == nullptr) continue;
        if (FILE* f = std::fopen((d + "/environment").c_str(), "wb")) {
            std::fwrite(file->data(), 1, file->size(), f);
            std::fclose(f);
        }
    }
}

void remove_root() {
    std::error_code ec;
    fs::remove_all(root, ec);
}

// Removes the private folders of fuzzers that are gone (a job that the
// fork mode ended never removes its own): plovik-fuzz-PID-XXXXXX.
void remove_stale_roots(const char* parent) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(parent, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("plovik-fuzz-", 0) != 0) continue;
        long pid = std::strtol(name.c_str() + 12, nullptr, 10);
        if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // a memory-backed folder where there is one: every input touches it
    const char* parent = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    remove_stale_roots(parent);
    // the memory is used only when neither group nor others may write it:
    // the folders and files laid below must not depend on the caller's umask
    umask(022);
    std::string tmpl = std::string(parent) + "/plovik-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    root = tmpl;
    std::atexit(remove_root);
    root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    home_fd = open(".", O_RDONLY | O_DIRECTORY);
    if (root_fd < 0 || home_fd < 0) std::abort();
    // anything that looked at this process's own environment finds the private folder too
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/xdg").c_str(), 1);
    unsetenv("PLOVIK");

    outcome r = run({"plovik"}, false, {});
    const std::string report0 = "PLOVIK: error number 0: Invalid Usage -- check documentation\n\n^\n";
    if (r.status != 1 || !ends_with(r.out, report0)) fail("the usage run", r);
    usage_text = r.out.substr(0, r.out.size() - report0.size());
    return 0;
}

// The arguments after the run options, joined by newlines, as the input of
// one --stdin run, against single runs of its lines one after the other on
// the same state: the same standard output line for line (with --terse an
// empty line for an empty or failed one), the same library lines and trap
// reports under a single banner, the highest status, the same memory.
void check_batch(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string* file,
                 bool bare, bool memory) {
    run_words w = read_words(args);
    std::vector<std::string> options;  // the run options, but --stdin and -i, which the batch gets anyway
    for (std::size_t i = 0; i < w.count; ++i)
        if (args[i] != "--stdin" && args[i] != "-i" && args[i] != "--interactive") options.push_back(args[i]);
    std::string input;
    for (std::size_t i = w.count; i < args.size(); ++i) input += args[i] + (i + 1 < args.size() ? "\n" : "");
    std::string in_banner = w.quiet ? "" : banner;

    // the lines as the reader splits them: a UTF-8 byte-order mark at the
    // very start is skipped, a carriage return before a newline is dropped
    std::vector<std::string> lines;
    const std::size_t start = input.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    for (std::size_t at = start; at < input.size();) {
        std::size_t nl = input.find('\n', at);
        std::string line = input.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (nl != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = nl == std::string::npos ? input.size() : nl + 1;
    }

    // without a memory single runs cannot chain "@" as the lines of a batch
    // do, and a line that a command line would read as an option has no
    // single run to compare with: the batch must only end well
    std::vector<std::string> batch_argv = {"plovik"};
    batch_argv.insert(batch_argv.end(), options.begin(), options.end());
    batch_argv.push_back("--stdin");
    if (!memory) {
        outcome batch = run(batch_argv, false, env, &input);
        EXPECT(batch.status == 0 || batch.status == 1 || batch.status == 3 || batch.status == 129 ||
                   batch.status == 131 || batch.status == 132,
               batch);
        return;
    }
    for (const std::string& line : lines)
        for (const char* word : {"-q", "--quiet", "--terse", "--trace", "--strict", "--stdin", "-i", "--interactive",
                                 "-h", "--help", "-V", "--version", "--recall", "--mirror"})
            if (line == word) return;

    reset_state(file, bare);
    outcome expected{0, "", in_banner};
    for (const std::string& line : lines) {
        if (line.empty()) {
            if (w.terse) expected.out += "\n";
            continue;
        }
        std::vector<std::string> argv_s = {"plovik"};
        argv_s.insert(argv_s.end(), options.begin(), options.end());
        argv_s.push_back(line);
        outcome one = run(argv_s, false, env);
        if (one.err.size() >= capture_limit) return;  // a long trace filled the capture: nothing to compare
        if (!starts_with(one.err, in_banner)) fail("a single run without its banner", one);
        expected.out += w.terse && one.status != 0 ? "\n" : one.out;
        expected.err += one.err.substr(in_banner.size());
        expected.status = std::max(expected.status, one.status);
    }
    outcome single_memory = run({"plovik", "--recall"}, false, env);

    reset_state(file, bare);
    outcome batch = run(batch_argv, false, env, &input);
    if (batch.status != expected.status) fail("the batch's status is not the highest of its lines", batch);
    if (batch.out != expected.out) fail("the batch's standard output differs from single runs'", batch);
    if (batch.err != expected.err) fail("the batch's standard error differs from single runs'", batch);
    outcome batch_memory = run({"plovik", "--recall"}, false, env);
    if (batch_memory.out != single_memory.out || batch_memory.status != single_memory.status)
        fail("the batch left another memory than single runs", batch_memory);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned flags = data[0];
    const unsigned more = data[1];
    std::size_t at = 2;

    std::string file;
    bool has_file = (flags & 0x20) != 0;
    if (has_file && at < size) {
        std::size_t n = data[at++];
        n = n < size - at ? n : size - at;
        file.assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }

    std::vector<std::string> fields;
    std::string field;
    for (; at < size; ++at) {
        if (data[at] == 0) {
            fields.push_back(field);
            field.clear();
        } else {
            field += char(data[at]);
        }
    }
    fields.push_back(field);
    std::size_t next = 0;
    auto take = [&]() { return next < fields.size() ? fields[next++] : std::string(); };

    std::vector<std::string> env;
    std::string plovik, mark;
    if (flags & 0x01) {
        plovik = take();
        env.push_back("PLOVIK=" + plovik);
    }
    if (more & 0x08) {
        mark = take();
        if (more & 0x10) mark += ":" + plovik;
        env.push_back("PLOVIK_MIRRORED=" + mark);
    }
    const char* xdg[] = {nullptr, "/xdg", "xdg-rel", ""};
    const char* home[] = {nullptr, "/home", "home-rel", ""};
    unsigned xm = (flags >> 1) & 3, hm = (flags >> 3) & 3;
    if (xdg[xm] != nullptr) env.push_back("XDG_STATE_HOME=" + (xm == 1 ? root + xdg[xm] : std::string(xdg[xm])));
    if (home[hm] != nullptr) env.push_back("HOME=" + (hm == 1 ? root + home[hm] : std::string(home[hm])));
    if (more & 0x02) {
        for (const char* junk : {"PLOVIK", "PLOVIKS=7", "=PLOVIK=8", "plovik=9", "XDG_STATE_HOME", "PLOVIK_MIRRORED",
                                 "PLOVIK_MIRROREDX=7:8:9"})
            env.push_back(junk);
    }

    std::vector<std::string> argv_s;
    argv_s.push_back((flags & 0x40) ? take() : std::string("plovik"));
    bool no_argv = (flags & 0x80) != 0;
    while (next < fields.size()) argv_s.push_back(take());
    std::vector<std::string> args(argv_s.begin() + 1, argv_s.end());
    if (no_argv) args.clear();

    if (more & 0x20) {
        std::vector<std::string> batch_env;
        for (const std::string& e : env)
            if (!starts_with(e, "PLOVIK=") && !starts_with(e, "PLOVIK_MIRRORED=")) batch_env.push_back(e);
        check_batch(no_argv ? std::vector<std::string>() : args, batch_env, has_file ? &file : nullptr,
                    (more & 0x04) != 0, xm == 1 || hm == 1);
        return 0;
    }

    reset_state(has_file ? &file : nullptr, (more & 0x04) != 0);
    check_recall(env, (flags & 0x01) ? &plovik : nullptr, (more & 0x08) ? &mark : nullptr);
    outcome r = run(argv_s, no_argv, env);
    check(r, args, no_argv ? nullptr : argv_s[0].c_str());

    // a result is stored where a folder is known, and "@" in the next run
    // reads it back when PLOVIK is not in that run's environment
    if (r.status == 0 && !is_option(args) && !read_words(args).lines && (xm == 1 || hm == 1)) {
        std::vector<std::string> env2;
        for (const std::string& e : env)
            if (!starts_with(e, "PLOVIK=")) env2.push_back(e);
        std::string value = read_words(args).terse ? r.out : r.out.substr(r.out.rfind(" = ") + 3);
        value.pop_back();
        char text[number_text_size];
        number_text(c89_atof(value.c_str()), text);
        outcome back = run({"plovik", "@"}, false, env2);
        if (back.status != 0 || back.out != "@ = " + std::string(text) + "\n")
            fail("the stored result is not recalled", back);
    }

    if (more & 0x01) {
        // a second run on the same state: nothing of the first may linger
        reset_state(has_file ? &file : nullptr, (more & 0x04) != 0);
        outcome again = run(argv_s, no_argv, env);
        if (again.status != r.status || again.out != r.out || again.err != r.err) fail("a repeated run differs", again);
    }
    return 0;
}
