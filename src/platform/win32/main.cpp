// The program's start on Windows. The arguments and the environment come
// as UTF-16 and are handed on in UTF-8, so that a character above 127 is
// the same bytes, and gets the same report, as on a UTF-8 terminal
// elsewhere (the narrow arguments of the C run-time would hold the code
// page's best-fit letter instead, or a question mark). Variable names are
// upper-cased (a to z): Windows matches them without regard to case, so
// that `set plovik=5` sets the PLOVIK that the program looks up.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "frontend/driver.h"
#include "platform/console.h"
#include "platform/line_input.h"

namespace {

// The text in UTF-8, terminated, in memory of its own; an unpaired
// surrogate becomes U+FFFD. nullptr when there is no memory for it.
char* utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return nullptr;
    char* out = static_cast<char*>(std::malloc(std::size_t(n)));
    if (out != nullptr && WideCharToMultiByte(CP_UTF8, 0, text, -1, out, n, nullptr, nullptr) != n) {
        std::free(out);
        out = nullptr;
    }
    return out;
}

// A list of texts converted, and terminated by nullptr; an entry that
// cannot be converted is left out.
char** utf8_list(const wchar_t* const* list, bool names) {
    std::size_t count = 0;
    while (list != nullptr && list[count] != nullptr) ++count;
    char** out = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
    if (out == nullptr) return nullptr;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char* s = utf8(list[i]);
        if (s == nullptr) continue;
        if (names) {
            // the name ends at the first '=' after its first character (a
            // name may begin with one: the working folders' "=C:")
            for (char* p = s + (s[0] == '=' ? 1 : 0); *p != '\0' && *p != '='; ++p)
                if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
        }
        out[kept++] = s;
    }
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** wargv, wchar_t** wenvp) {
    console_open(false);
    line_input_open(0, console_input_closed());
    char** argv = utf8_list(wargv, false);
    char** envp = utf8_list(wenvp, true);
    static char* none[] = {nullptr};
    if (argv == nullptr) argc = 0;
    int count = 0;
    while (argv != nullptr && argv[count] != nullptr) ++count;
    if (count < argc) argc = count;
    return run_plovik(argc, argv != nullptr ? argv : none, envp != nullptr ? envp : none);
}
