/*
 * Defines the state the stages share; everything starts out zero.
 */
#include "run/state.h"

char prog_name[prog_name_size];
char expr_text[expr_text_size];
int expr_length;
int scan_cursor;
const char* library_caller;
run_options options;
