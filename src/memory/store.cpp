#include "memory/store.h"

#include <cstring>

#include "platform/command_interpreter.h"
#include "platform/environ.h"
#include "platform/master_env.h"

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

void store_result(const char* name, const char* text) {
    if (name == nullptr || text == nullptr) return;
    char record[command_record_size];
    if (build_command_record(name, text, record) == 0) return;
    shell_command(record);
}

// The run's own environment first: a shell that imported the value keeps its
// own memory whatever other shells store meanwhile.
const char* recall_text() {
    const char* text = env_lookup("PLOVIK");
    return text != nullptr ? text : master_env_lookup("PLOVIK");
}
