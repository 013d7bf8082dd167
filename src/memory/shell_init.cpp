#include "memory/shell_init.h"

#include "platform/console.h"

int shell_init(const char* shell) {
    (void)shell;
    con_puts(CON_ERR, "plovik: --shell-init: not available yet\n");
    return 2;
}
