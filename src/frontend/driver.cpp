#include "frontend/driver.h"

#include <cerrno>
#include <cstring>

#include "evaluator/reduce.h"
#include "evaluator/trace.h"
#include "frontend/batch.h"
#include "frontend/option_table.h"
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
    // "  -q, --quiet         write no banner": the words in 20 columns
    for (const option_row& o : option_table) {
        std::size_t width = 0;
        con_puts(CON_OUT, "  ");
        if (o.short_word != nullptr) {
            con_puts(CON_OUT, o.short_word);
            con_puts(CON_OUT, ", ");
            width += std::strlen(o.short_word) + 2;
        }
        con_puts(CON_OUT, o.long_word);
        width += std::strlen(o.long_word);
        if (o.argument != nullptr) {
            con_char(CON_OUT, ' ');
            con_puts(CON_OUT, o.argument);
            width += 1 + std::strlen(o.argument);
        }
        con_repeat(CON_OUT, ' ', 20 - width);
        put_line(CON_OUT, o.help[0]);
        if (o.help[1] != nullptr) {
            con_repeat(CON_OUT, ' ', 22);
            put_line(CON_OUT, o.help[1]);
        }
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
// The report names what the expression wrote, not the library's routine.
[[noreturn]] void strict_failure(const char* routine, const char* condition) {
    con_puts(CON_ERR, "plovik: --strict: ");
    con_puts(CON_ERR, library_caller != nullptr ? library_caller : routine);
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
option_action action_of(const char* w) {
    const option_row* o = find_option(w);
    return o != nullptr && o->role == option_role::action ? o->action : option_action::none;
}

// The words after it that an action takes.
int taken_by(option_action action) {
    for (const option_row& o : option_table)
        if (o.role == option_role::action && o.action == action) return o.argument != nullptr ? 1 : 0;
    return 0;
}

int run_action(option_action action, const char* argument, const char* argv0) {
    switch (action) {
    case option_action::help: help_screen(); return 0;
    case option_action::version: version_lines(); return 0;
    case option_action::shell_init: return shell_init(argument, argv0);
    case option_action::recall: return print_recall();
    case option_action::mirror: return print_mirror();
    case option_action::none: break;
    }
    return 0;
}

// Sets the run option that the word names in `options`; false when it
// names none.
bool set_run_option(const char* w) {
    const option_row* o = find_option(w);
    if (o == nullptr || o->role != option_role::run) return false;
    for (bool run_options::*field : o->sets)
        if (field != nullptr) options.*field = true;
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
int read_options(int argc, const char* const* argv, option_action& action, int& action_at) {
    action = option_action::none;
    action_at = 0;
    int i = 1;
    for (; i < argc; ++i) {
        if (is_run_option(argv[i])) continue;
        option_action a = action_of(argv[i]);
        int takes = taken_by(a);
        if (a == option_action::none || action != option_action::none || i + takes >= argc) break;
        action = a;
        action_at = i;
        i += takes;
    }
    if (action != option_action::none && i < argc) {
        i = action_at;
        action = option_action::none;
    }
    const int action_end = action_at + taken_by(action);
    for (int k = 1; k < i; ++k)
        if (action == option_action::none || k < action_at || k > action_end) (void)set_run_option(argv[k]);
    return i;
}

int drive(int argc, const char* const* argv) {
    set_prog_name(argc > 0 ? argv[0] : nullptr);
    options = run_options{};
    option_action action;
    int action_at;
    const int first = read_options(argc, argv, action, action_at);
    if (action != option_action::none)
        return run_action(action, taken_by(action) != 0 ? argv[action_at + 1] : nullptr, argv[0]);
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
// on standard error, if that can still be written, and status 1. A reader
// that has gone away is no error of the run's: it ends quietly, as a filter
// that the signal of a closed pipe ended (POSIX systems ignore the signal
// for the run, so that it always comes to this).
int finish_output(int status) {
    int error = console_flush();
    if (error == 0 || stop_signal() != 0) return status;  // a batch that a signal ended keeps its status
    if (error == EPIPE) return closed_pipe_status;
    con_puts(CON_ERR, "plovik: write error: ");
    con_puts(CON_ERR, std::strerror(error));
    con_char(CON_ERR, '\n');
    console_flush();
    return 1;
}

}  // namespace

void load_expression(const char* text, std::size_t len) {
    upper_case_copy(expr_text, text, len);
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
