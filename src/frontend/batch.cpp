#include "frontend/batch.h"

#include <cerrno>
#include <cstring>

#include "frontend/driver.h"
#include "functions/table.h"
#include "memory/store.h"
#include "platform/console.h"
#include "platform/line_editor.h"
#include "platform/line_input.h"
#include "platform/stop_signals.h"
#include "run/errors.h"
#include "runtime/exit.h"
#include "runtime/number_text.h"

namespace {

// The last result of the batch, as its number text: what "@" recalls in the
// lines after it and what the memory receives at the end.
char last_result[number_text_size];
bool have_result;

// The line being run; its first expr_text_size - 1 characters at most.
char line[expr_text_size];

// Runs one line as the expression of a single run, in a protected run of
// its own: a report or a trap ends the line, not the batch. Its exit status.
int run_line(std::size_t len, bool too_long) {
    auto one_line = [len, too_long] {
        char result[number_text_size];
        load_expression(line, len);
        if (too_long) error_exit(ERR_TOO_LONG, int(expr_text_size - 1));
        std::size_t result_len = evaluate_expression(result);
        put_result_line(result, result_len);
        // the text and its terminator, in one move of a constant size
        std::memcpy(last_result, result, sizeof last_result);
        have_result = true;
        return 0;
    };
    int status = protected_run(one_line);
    if (status != 0 && options.terse) con_char(CON_OUT, '\n');  // one output line for every input line
    return status;
}

// The words that Tab completes in the line editor: the function names.
const char* function_name(std::size_t i) { return func_table[i].routine != nullptr ? func_table[i].name : nullptr; }

// Ends a batch that a stop signal interrupted: its last result kept, the
// status 128 and the signal's number.
int store_and_stop_status(bool stored) {
    if (have_result && !stored) store_result("PLOVIK", last_result);
    return 128 + stop_signal();
}

// Whether line[0, len) holds nothing but blanks (or nothing).
bool blank_line(std::size_t len) {
    for (std::size_t i = 0; i < len; ++i)
        if (line[i] != ' ' && line[i] != '\t') return false;
    return true;
}

}  // namespace

int run_batch() {
    have_result = false;
    // answer each line at once when someone is typing or watching
    const bool typing = line_input_is_terminal();
    const bool interactive = typing || console_is_terminal(CON_OUT);
    // an interrupt, a termination or a hang-up keeps the last result
    const bool catching = line_input_is_stream();
    // -i at a terminal: the line editor reads the lines
    if (catching) stop_signals_catch(true);
    const bool editing = options.interactive && catching && line_editor_usable() && line_editor_open(function_name);
    // a batch holds no lock that other runs would wait for meanwhile
    recall_without_hold(true);
    if (interactive) console_flush();  // the banner before the first line is typed
    int highest = 0;
    bool failed = false;
    bool stored = true;  // the last result is in the memory already
    int stop = 0;
    for (;;) {
        std::size_t len;
        line_status st = editing ? line_editor_next(line, expr_text_size - 1, len)
                                 : line_input_next(line, expr_text_size - 1, len);
        if (stop_signal() != 0) break;
        if (st == LINE_ERROR) {  // the lines before it stand; the batch fails
            con_puts(CON_ERR, "plovik: read error: ");
            con_puts(CON_ERR, std::strerror(errno));
            con_char(CON_ERR, '\n');
            if (highest < 1) highest = 1;
            break;
        }
        if (st == LINE_END) break;
        if (editing && st == LINE_OK && blank_line(len)) continue;  // at the prompt a blank line does nothing
        if (len == 0 && st == LINE_OK) {
            if (options.terse) con_char(CON_OUT, '\n');  // an empty line prints nothing
        } else {
            int status = run_line(len, st == LINE_TOO_LONG);
            // at the prompt a line's status is what it shows; the session ends with 0
            if (status > highest && !editing) highest = status;
            if (status == 0) {
                recall_result(last_result);
                stored = false;
            }
        }
        if (interactive) console_flush();
        if (stop_signal() != 0) break;
        if (console_failed()) {  // the rest would be lost too: stop, store nothing
            failed = true;
            break;
        }
        // at a terminal a result is kept as soon as it is shown, so that
        // no way out of the session loses it
        if (typing && !stored) {
            store_result("PLOVIK", last_result);
            stored = true;
        }
    }
    if (editing) line_editor_close();
    recall_result(nullptr);
    recall_without_hold(false);
    if (stop_signal() != 0) stop = store_and_stop_status(stored);
    if (catching) stop_signals_catch(false);
    if (stop != 0) return stop;
    if (failed || console_flush() != 0) return 1;
    if (!stored) store_result("PLOVIK", last_result);
    return highest;
}
