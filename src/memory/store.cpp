#include "memory/store.h"

#include <cstring>

#include "memory/master_env.h"
#include "platform/console.h"
#include "platform/environ.h"
#include "runtime/c89_atof.h"
#include "runtime/number_text.h"

std::size_t build_command_record(const char* name, const char* text, char (&record)[command_record_size]) {
    std::size_t name_len = std::strlen(name);
    std::size_t text_len = std::strlen(text);
    std::size_t len = 5 + name_len + 1 + text_len;  // " SET " name "=" text
    if (len + 1 > command_record_size) return 0;
    std::memcpy(record, " SET ", 5);
    std::memcpy(record + 5, name, name_len);
    record[5 + name_len] = '=';
    std::memcpy(record + 6 + name_len, text, text_len);
    record[0] = static_cast<char>(len - 1);  // the count replaces the leading blank
    record[len] = '\r';                      // and the carriage return the terminator
    return len + 1;
}

// The one way a result reaches the memory: the command tail that the
// primary command interpreter executes, as the record it is handed.
void store_result(const char* name, const char* text) {
    if (name == nullptr || text == nullptr) return;
    char record[command_record_size];
    if (build_command_record(name, text, record) == 0) return;
    interpreter_execute(record);
}

bool mirrored(const char* text, const char* mark) {
    if (mark == nullptr || text[0] == '\0' || text[0] == mirror_stamp_sign) return false;
    if (std::strlen(mark) > mirror_mark_cap) return false;  // an over-long mark counts as none
    std::size_t len = std::strlen(text);
    for (const char* entry = mark;;) {
        const char* end = std::strchr(entry, mirror_separator);
        std::size_t entry_len = end != nullptr ? std::size_t(end - entry) : std::strlen(entry);
        if (entry_len == len && std::memcmp(entry, text, len) == 0) return true;
        if (end == nullptr) return false;
        entry = end + 1;
    }
}

// A PLOVIK that the shell integration mirrored from the memory may be stale
// (a subshell, a script or another terminal may have stored since), so only
// a value set by hand is taken from the run's environment.
namespace {
const char* set_by_hand() {
    const char* text = env_lookup("PLOVIK");
    return text != nullptr && !mirrored(text, env_lookup(mirror_mark_name)) ? text : nullptr;
}

const char* batch_result;  // what recall_result set, or nullptr
bool recall_only_reads;    // what recall_without_hold set
}  // namespace

void recall_result(const char* text) { batch_result = text; }

void recall_without_hold(bool on) { recall_only_reads = on; }

// A single run that recalls goes on to store: it holds the memory from
// here on. A batch reads it once and lets go.
const char* recall_text() {
    if (batch_result != nullptr) return batch_result;
    const char* text = set_by_hand();
    if (text != nullptr) return text;
    return master_env_lookup("PLOVIK", recall_only_reads ? ENV_READ : ENV_HOLD);
}

// --recall stores nothing: it only reads the memory, under a shared lock.
int print_recall() {
    const char* text = set_by_hand();
    if (text == nullptr) text = master_env_lookup("PLOVIK", ENV_READ);
    if (text == nullptr) {
        con_puts(CON_ERR, "plovik: no value stored in PLOVIK memory\n");
        return 1;
    }
    char value[number_text_size];
    std::size_t len = number_text(c89_atof(text), value);
    con_write(CON_OUT, value, len);
    con_char(CON_OUT, '\n');
    return 0;
}

// --mirror reads the memory itself, whatever PLOVIK holds.
int print_mirror() {
    const char* stamp;
    const char* text = master_env_mirror("PLOVIK", stamp);
    if (text == nullptr) {
        con_puts(CON_ERR, "plovik: no value stored in PLOVIK memory\n");
        return 1;
    }
    char value[number_text_size];
    std::size_t len = number_text(c89_atof(text), value);
    con_char(CON_OUT, mirror_stamp_sign);
    con_puts(CON_OUT, stamp[0] != '\0' ? stamp : "0");
    con_char(CON_OUT, mirror_separator);
    con_write(CON_OUT, value, len);
    con_char(CON_OUT, '\n');
    return 0;
}
