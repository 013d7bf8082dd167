#include "run/state.h"

char prog_name[prog_name_size];
char expr_text[expr_text_size];
int expr_length;
int scan_cursor;
run_options options;
