/*
 * Opens the console, then hands the process's arguments and environment to run_plovik.
 */
#include "frontend/driver.h"
#include "platform/console.h"

int main(int argc, char** argv, char** envp) {
    console_open(false);
    return run_plovik(argc, argv, envp);
}
