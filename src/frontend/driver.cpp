#include "frontend/driver.h"

#include <cstring>

#include "evaluator/reduce.h"
#include "evaluator/trace.h"
#include "frontend/batch.h"
#include "frontend/revision.h"
#include "functions/table.h"
#include "memory/master_env.h"
#include "memory/shell_init.h"
#include "memory/store.h"
#include "platform/console.h"
#include "platform/environ.h"
#include "platform/paths.h"
#include "platform/shells.h"
#include "platform/stop_signals.h"
#include "run/errors.h"
#include "runtime/chars.h"
#include "runtime/exit.h"
#include "runtime/mathlib.h"
#include "runtime/number_text.h"
#include "scanner/tokenize.h"

namespace {

const char* const banner[] = {
    "Brastolen\n",
    "Version 1.20 of 10 July 1989\n",
    "Free software under the MIT License; it comes with no warranty.\n",
};

// The options as --help lists them.
struct option_line {
    const char* words;
    const char* what;
};

const option_line option_lines[] = {
    {"-q, --quiet", "write no banner"},
    {"--terse", "write the number alone to standard output and a report to"},
    {"", "standard error; implies --quiet"},
    {"--trace", "write each step of the evaluation to standard error"},
    {"--strict", "fail with status 3 where the math library gives up on the"},
    {"", "value (a DOMAIN or TLOSS error, or the largest double)"},
    {"--stdin", "read the expressions from standard input, one a line"},
    {"-i, --interactive", "as --stdin, with a prompt and line editing at a terminal"},
    {"-h, --help", "write this screen"},
    {"-V, --version", "write the version and the build"},
    {"--recall", "write the value that @ would recall"},
    {"--mirror", "write the stored value with the stamp of its store, for"},
    {"", "the shell integration"},
    {"--shell-init SHELL", system_shell_help},
    {"", system_shell_help_more},
};

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// puts: the text and a newline
void put_line(console_stream s, const char* text) {
    con_puts(s, text);
    con_char(s, '\n');
}

// "%5s() %-25s"
void put_function(console_stream s, const func_entry& f) {
    std::size_t name_len = std::strlen(f.name);
    std::size_t desc_len = std::strlen(f.description);
    con_repeat(s, ' ', name_len < 5 ? 5 - name_len : 0);
    con_puts(s, f.name);
    con_puts(s, "() ");
    con_puts(s, f.description);
    con_repeat(s, ' ', desc_len < 25 ? 25 - desc_len : 0);
}

void usage_screen(console_stream s) {
    put_line(s, "\nUsage:");
    put_line(s, "\tplovik <expression>\n");
    put_line(s, "\t<expression> may include numbers, both inplicit and scientific");
    put_line(s, "\t\tas well as the operators +, -, /, %, *, **, and ^, and may");
    put_line(s, "\t\tuse any of the following functions:\n");
    for (int i = 0; func_table[i].routine != nullptr; ++i) {
        put_function(s, func_table[i]);
        con_puts(s, i % 2 == 0 ? "     " : "\n");
    }
    con_char(s, '\n');
}

void help_screen() {
    usage_screen(CON_OUT);
    put_line(CON_OUT, "Options, in front of the expression:");
    for (const option_line& o : option_lines) {
        con_puts(CON_OUT, "  ");
        con_puts(CON_OUT, o.words);
        con_repeat(CON_OUT, ' ', 20 - std::strlen(o.words));
        put_line(CON_OUT, o.what);
    }
    put_line(CON_OUT, "\nOperators bind strongest first: unary -, ^, %, *, /, binary -, +; equal ones");
    put_line(CON_OUT, "from the left. So 6/2*3 is 1, -2^2 is 4 and 2^3^2 is 64.");
    con_char(CON_OUT, '\n');
    put_line(CON_OUT, manual_line);
}

// The build first, for the tools that read the first line, then the banner.
void version_lines() {
    con_puts(CON_OUT, "plovik ");
    con_puts(CON_OUT, build_version);
    con_puts(CON_OUT, " (");
    con_puts(CON_OUT, build_revision);
    put_line(CON_OUT, ")");
    con_puts(CON_OUT, banner[0]);
    con_puts(CON_OUT, banner[1]);
}

// --strict: a value the library gave up on ends the run, after its line.
[[noreturn]] void strict_failure(const char* routine, const char* condition) {
    con_puts(CON_ERR, "plovik: --strict: ");
    con_puts(CON_ERR, routine);
    con_puts(CON_ERR, " gave up: ");
    con_puts(CON_ERR, condition);
    con_char(CON_ERR, '\n');
    end_run(strict_status);
}

// Appends the arguments from `first` on to expr_text with nothing between
// them and upper-cases the letters; false when the text would not fit.
bool join_arguments(int first, int argc, const char* const* argv) {
    std::size_t len = 0;
    bool fits = true;
    for (int i = first; i < argc && fits; ++i) {
        for (const char* p = argv[i]; *p != '\0'; ++p) {
            if (len == expr_text_size - 1) {
                fits = false;
                break;
            }
            expr_text[len++] = to_upper(*p);
        }
    }
    expr_text[len] = '\0';
    expr_length = int(len);
    return fits;
}

// The options that do their own work instead of a run. Read as
// expressions, none of them is valid: each would end in error 6.
enum action_word { NO_ACTION, HELP, VERSION, SHELL_INIT, RECALL, MIRROR };

action_word action_of(const char* w) {
    if (same(w, "--help") || same(w, "-h")) return HELP;
    if (same(w, "--version") || same(w, "-V")) return VERSION;
    if (same(w, "--shell-init")) return SHELL_INIT;  // and the shell's name after it
    if (same(w, "--recall")) return RECALL;
    if (same(w, "--mirror")) return MIRROR;
    return NO_ACTION;
}

int run_action(action_word action, const char* argument, const char* argv0) {
    switch (action) {
    case HELP:
        help_screen();
        return 0;
    case VERSION:
        version_lines();
        return 0;
    case SHELL_INIT:
        return shell_init(argument, argv0);
    case RECALL:
        return print_recall();
    case MIRROR:
        return print_mirror();
    case NO_ACTION:
        break;
    }
    return 0;
}

// Sets the run option that the word names in `options`; false when it
// names none.
bool set_run_option(const char* w) {
    if (same(w, "-q") || same(w, "--quiet")) {
        options.quiet = true;
    } else if (same(w, "--terse")) {
        options.terse = true;
        options.quiet = true;
    } else if (same(w, "--trace")) {
        options.trace = true;
    } else if (same(w, "--strict")) {
        options.strict = true;
    } else if (same(w, "--stdin")) {
        options.lines = true;
    } else if (same(w, "-i") || same(w, "--interactive")) {
        options.lines = options.interactive = true;
    } else {
        return false;
    }
    return true;
}

bool is_run_option(const char* w) {
    run_options kept = options;
    bool is = set_run_option(w);
    options = kept;
    return is;
}

// The words in front of the expression, in any order: run options, and at
// most one action (--shell-init with the shell's name after it), which is
// taken only when nothing but run options follows it; then it is `action`,
// at argv[action_at]. Reads the run options into `options` and returns the
// index of the expression's first argument (argc when there is none).
//
// A word is an option only when the same text could never begin a valid
// expression:
//   - a long option is "--" and letters (and a "-"): two unary minus signs
//     and a name, and no function is named QUIET, TERSE, TRACE, STRICT,
//     STDIN, INTERACTIVE, HELP, VERSION, SHELL, RECALL or MIRROR, so
//     whatever follows, the run would end in error 6 or 17;
//   - a short option is "-" and a letter that begins no function name
//     (the names begin with A, C, D, E, F, L, P, R, S or T; note that E and
//     D, the exponent letters, begin EXP and DEG after a minus): -q, like
//     -h and -V, can only be a unary minus and a name that is no function.
// Any other word ends the options and begins the expression, as it always
// did, and so does every word after it: "--" is no end of options ("--3"
// is 3), and an unknown "--word" is read as the expression it spells. An
// action that anything but run options follows, and a second action, are
// no options either: the expression begins at the action (--help "" is
// the expression --HELP, and --shell-init alone is --SHELL-INIT), as it
// always did.
int read_options(int argc, const char* const* argv, action_word& action, int& action_at) {
    action = NO_ACTION;
    action_at = 0;
    int i = 1;
    for (; i < argc; ++i) {
        if (is_run_option(argv[i])) continue;
        action_word a = action_of(argv[i]);
        int takes = a == SHELL_INIT ? 1 : 0;  // the words after it that it takes
        if (a == NO_ACTION || action != NO_ACTION || i + takes >= argc) break;
        action = a;
        action_at = i;
        i += takes;
    }
    if (action != NO_ACTION && i < argc) {
        i = action_at;
        action = NO_ACTION;
    }
    const int action_end = action == SHELL_INIT ? action_at + 1 : action_at;
    for (int k = 1; k < i; ++k)
        if (action == NO_ACTION || k < action_at || k > action_end) (void)set_run_option(argv[k]);
    return i;
}

int drive(int argc, const char* const* argv) {
    set_prog_name(argc > 0 ? argv[0] : nullptr);
    options = run_options{};
    action_word action;
    int action_at;
    const int first = read_options(argc, argv, action, action_at);
    if (action != NO_ACTION) return run_action(action, action == SHELL_INIT ? argv[action_at + 1] : nullptr, argv[0]);
    trace_steps = options.trace;
    library_gave_up = options.strict ? strict_failure : nullptr;

    if (options.lines && first < argc) {
        con_puts(CON_ERR, "plovik: --stdin reads its expressions from standard input; none may follow it\n");
        return 2;
    }

    if (!options.quiet)
        for (const char* line : banner) con_puts(CON_ERR, line);
    if (options.lines) return run_batch();

    expr_text[0] = '\0';
    scan_cursor = 0;
    if (!join_arguments(first, argc, argv)) error_exit(ERR_TOO_LONG, int(expr_text_size - 1));
    if (expr_text[0] == '\0') {
        usage_screen(options.terse ? CON_ERR : CON_OUT);
        error_at_cursor(ERR_USAGE);
    }

    char result[64];
    static_assert(sizeof result >= number_text_size);
    std::size_t len = evaluate_expression(result);
    put_result_line(result, len);
    // the result is shown before the memory is written to disk, and a
    // result that could not be shown is not stored. A run that would wait
    // for its output (a full pipe, a stopped terminal) does not hold the
    // memory's lock meanwhile.
    if (master_env_holds() && !console_ready()) master_env_let_go();
    if (console_flush() != 0) return 1;
    store_result("PLOVIK", result);
    return 0;
}

// A write to standard output that failed makes the run fail: its message
// on standard error, if that can still be written, and status 1.
int finish_output(int status) {
    int error = console_flush();
    if (error == 0 || stop_signal() != 0) return status;  // a batch that a signal ended keeps its status
    con_puts(CON_ERR, "plovik: write error: ");
    con_puts(CON_ERR, std::strerror(error));
    con_char(CON_ERR, '\n');
    console_flush();
    return 1;
}

}  // namespace

void load_expression(const char* text, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) expr_text[i] = to_upper(text[i]);
    expr_text[len] = '\0';
    expr_length = int(len);
    scan_cursor = 0;
}

std::size_t evaluate_expression(char* result) {
    tokenize();
    reduce_list();
    return number_text(accumulator, result);
}

void put_result_line(const char* result, std::size_t len) {
    if (!options.terse) {
        con_write(CON_OUT, expr_text, std::size_t(expr_length));
        con_puts(CON_OUT, " = ");
    }
    con_write(CON_OUT, result, len);
    con_char(CON_OUT, '\n');
}

void set_prog_name(const char* path) {
    // Linux starts a program given no arguments at all with an empty argv[0]
    if (path == nullptr || path[0] == '\0' || same(path, "C")) {
        std::strcpy(prog_name, "PLOVIK");
        return;
    }
    const char* base = std::strrchr(path, path_separator);
    base = base != nullptr ? base + 1 : path;
    const char* dot = std::strrchr(base, '.');
    std::size_t len = dot != nullptr ? std::size_t(dot - base) : std::strlen(base);
    if (len > prog_name_size - 1) len = prog_name_size - 1;
    for (std::size_t i = 0; i < len; ++i) prog_name[i] = to_upper(base[i]);
    prog_name[len] = '\0';
}

int run_plovik(int argc, const char* const* argv, const char* const* envp) {
    env_open(envp);
    auto whole_run = [argc, argv] { return drive(argc, argv); };
    int status = protected_run(whole_run);
    master_env_close();  // the memory file and its lock, whichever way the run ended
    return finish_output(status);
}
