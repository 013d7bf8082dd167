// The number scanner: a literal or the memory recall "@" becomes one number token.
#pragma once

// Called with scan_cursor on the operand's first character; returns with it
// on the operand's last character, having appended a TK_NUMBER token.
void scan_number();
