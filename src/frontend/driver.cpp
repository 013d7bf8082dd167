#include "frontend/driver.h"

#include <cstring>

#include "evaluator/reduce.h"
#include "frontend/errors.h"
#include "functions/table.h"
#include "memory/shell_init.h"
#include "memory/store.h"
#include "platform/console.h"
#include "platform/environ.h"
#include "platform/master_env.h"
#include "platform/number_text.h"
#include "platform/process.h"
#include "scanner/tokenize.h"

char prog_name[prog_name_size];
char expr_text[expr_text_size];
int scan_cursor;

namespace {

constexpr char path_separator = '/';

const char* const banner[] = {
    "Brastolen\n",
    "Version 1.20 of 10 July 1989\n",
    "Free software under the MIT License; it comes with no warranty.\n",
};

char to_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// puts: the text and a newline
void put_line(const char* text) {
    con_puts(CON_OUT, text);
    con_char(CON_OUT, '\n');
}

// "%5s() %-25s"
void put_function(const func_entry& f) {
    std::size_t name_len = std::strlen(f.name);
    std::size_t desc_len = std::strlen(f.description);
    con_repeat(CON_OUT, ' ', name_len < 5 ? 5 - name_len : 0);
    con_puts(CON_OUT, f.name);
    con_puts(CON_OUT, "() ");
    con_puts(CON_OUT, f.description);
    con_repeat(CON_OUT, ' ', desc_len < 25 ? 25 - desc_len : 0);
}

void usage_screen() {
    put_line("\nUsage:");
    put_line("\tplovik <expression>\n");
    put_line("\t<expression> may include numbers, both inplicit and scientific");
    put_line("\t\tas well as the operators +, -, /, %, *, **, and ^, and may");
    put_line("\t\tuse any of the following functions:\n");
    for (int i = 0; func_table[i].routine != nullptr; ++i) {
        put_function(func_table[i]);
        con_puts(CON_OUT, i % 2 == 0 ? "     " : "\n");
    }
    con_char(CON_OUT, '\n');
}

// Appends the arguments to expr_text with nothing between them and
// upper-cases the letters; false when the text would not fit.
bool join_arguments(int argc, const char* const* argv) {
    std::size_t len = 0;
    bool fits = true;
    for (int i = 1; i < argc && fits; ++i) {
        for (const char* p = argv[i]; *p != '\0'; ++p) {
            if (len == expr_text_size - 1) {
                fits = false;
                break;
            }
            expr_text[len++] = to_upper(*p);
        }
    }
    expr_text[len] = '\0';
    return fits;
}

// Forms that can never be valid expressions: each would end in error 6.
bool run_option(int argc, const char* const* argv, int& status) {
    if (argc == 2 && (same(argv[1], "--help") || same(argv[1], "-h"))) {
        usage_screen();
        status = 0;
        return true;
    }
    if (argc == 2 && (same(argv[1], "--version") || same(argv[1], "-V"))) {
        con_puts(CON_OUT, banner[0]);
        con_puts(CON_OUT, banner[1]);
        status = 0;
        return true;
    }
    if (argc == 3 && same(argv[1], "--shell-init")) {
        status = shell_init(argv[2]);
        return true;
    }
    return false;
}

int drive(int argc, const char* const* argv) {
    set_prog_name(argc > 0 ? argv[0] : nullptr);
    int status;
    if (run_option(argc, argv, status)) return status;

    for (const char* line : banner) con_puts(CON_ERR, line);

    expr_text[0] = '\0';
    scan_cursor = 0;
    if (!join_arguments(argc, argv)) error_exit(ERR_TOO_LONG, int(expr_text_size - 1));
    if (expr_text[0] == '\0') {
        usage_screen();
        error_at_cursor(0);
    }

    tokenize();
    reduce_list();

    char result[64];
    static_assert(sizeof result >= number_text_size);
    std::size_t len = number_text(accumulator, result);
    con_puts(CON_OUT, expr_text);
    con_puts(CON_OUT, " = ");
    con_write(CON_OUT, result, len);
    con_char(CON_OUT, '\n');
    console_flush();  // the result is shown before the memory is written to disk
    store_result("PLOVIK", result);
    return 0;
}

}  // namespace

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
    int status;
    if (setjmp(run_exit) == 0)
        status = drive(argc, argv);
    else
        status = run_exit_status;  // end_run came back here
    master_env_close();           // the memory file and its lock, whichever way the run ended
    return status;
}
