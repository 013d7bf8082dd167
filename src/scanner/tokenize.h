// The scanner loop: expr_text becomes the bracketed token list.
#pragma once

// Builds the list from expr_text, with one opener added before the text and
// one closer after it, and checks that the brackets balance.
void tokenize();

// Called with the cursor on a function name's first letter; returns with it
// on the name's "(", having appended the TK_FUNCTION token.
void scan_function_name();
