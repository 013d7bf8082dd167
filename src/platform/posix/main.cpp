/*
 * Console setup comes first, then line input, and the driver's result becomes the exit status.
 */
#include "frontend/driver.h"
#include "platform/console.h"
#include "platform/line_input.h"

int main(int argc, char** argv, char** envp) {
    console_open(false);
    line_input_open(0, console_input_closed());
    return run_plovik(argc, argv, envp);
}
