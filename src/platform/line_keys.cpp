#include "platform/line_keys.h"

#include <cstring>

namespace {

line_key key(key_action a) { return {a, {}, 0}; }

// A code of key_input in place of a byte: what ends the line.
line_key ended(int code, bool inside_key) {
    if (code == key_input::STOP) return key(key_action::input_stopped);
    if (code == key_input::ERROR) return key(key_action::input_error);
    return key(inside_key ? key_action::input_cut : key_action::input_end);
}

// What the control character c does (c < 0x20 or DEL), Tab, Enter and
// Escape aside.
key_action control_key(int c) {
    switch (c) {
    case 0x01: return key_action::home;             // Ctrl-A
    case 0x02: return key_action::char_back;        // Ctrl-B
    case 0x03: return key_action::interrupt;        // Ctrl-C
    case 0x04: return key_action::end_or_delete;    // Ctrl-D
    case 0x05: return key_action::end;              // Ctrl-E
    case 0x06: return key_action::char_forward;     // Ctrl-F
    case 0x07: return key_action::cancel;           // Ctrl-G
    case 0x08:                                      // Ctrl-H
    case 0x7f: return key_action::delete_back;      // Backspace
    case 0x0b: return key_action::kill_to_end;      // Ctrl-K
    case 0x0c: return key_action::clear_screen;     // Ctrl-L
    case 0x0e: return key_action::history_forward;  // Ctrl-N
    case 0x10: return key_action::history_back;     // Ctrl-P
    case 0x12: return key_action::search_back;      // Ctrl-R
    case 0x13: return key_action::search_forward;   // Ctrl-S
    case 0x14: return key_action::transpose;        // Ctrl-T
    case 0x15: return key_action::kill_to_start;    // Ctrl-U
    case 0x17: return key_action::kill_word_back;   // Ctrl-W
    case 0x19: return key_action::yank;             // Ctrl-Y
    case 0x1a: return key_action::suspend;          // Ctrl-Z
    case 0x1f: return key_action::undo;             // Ctrl-_
    default: return key_action::nothing;
    }
}

// What a CSI or SS3 sequence does: its parameter bytes, its final byte.
key_action sequence_key(key_reader& r, const char* params, int fin) {
    const auto is = [params](const char* p) { return std::strcmp(params, p) == 0; };
    const bool ctrl = is("1;5") || is("1;3") || is("5") || is("3");  // Ctrl or Alt with the arrow
    if (fin == '~' && is("200")) {
        r.in_paste = true;
        return key_action::redraw;
    }
    if (fin == '~' && is("201")) {
        r.in_paste = false;
        return key_action::redraw;
    }
    if (fin == 'D') return ctrl ? key_action::word_back : key_action::char_back;        // Left, Ctrl-/Alt-Left
    if (fin == 'C') return ctrl ? key_action::word_forward : key_action::char_forward;  // Right, Ctrl-/Alt-Right
    if (fin == 'A') return key_action::history_back;                                    // Up
    if (fin == 'B') return key_action::history_forward;                                 // Down
    if (fin == 'H' || (fin == '~' && (is("1") || is("7")))) return key_action::home;
    if (fin == 'F' || (fin == '~' && (is("4") || is("8")))) return key_action::end;
    if (fin == '~' && is("3")) return key_action::delete_forward;
    return key_action::redraw;
}

line_key escape_sequence(key_reader& r, key_input& in);

// After Escape: Alt and a key, or a CSI/SS3 sequence up to its final byte.
line_key escape_key(key_reader& r, key_input& in) {
    if (!r.in_paste && !in.byte_follows()) return key(key_action::escape);
    int k = in.next_byte();
    if (k < 0) return ended(k, true);
    if (k == 0x7f || k == 0x08) return key(key_action::kill_word_back_punct);  // Alt-Backspace
    if (k == 'b') return key(key_action::word_back);                           // Alt-b
    if (k == 'f') return key(key_action::word_forward);                        // Alt-f
    if (k == 'd') return key(key_action::kill_word_forward);                   // Alt-d
    if (k == 0x1b) {  // Escape, then Left or Right: Alt with an arrow, as some terminals send it
        k = in.next_byte();
        if (k < 0) return ended(k, true);
        if (k != '[' && k != 'O') {
            in.put_back();
            return key(key_action::escape);
        }
        line_key arrow = escape_sequence(r, in);
        if (arrow.action == key_action::char_back) arrow.action = key_action::word_back;
        if (arrow.action == key_action::char_forward) arrow.action = key_action::word_forward;
        return arrow;
    }
    // Escape and a control key: the key alone
    if (k < 0x20) {
        in.put_back();
        return key(key_action::nothing);
    }
    if (k != '[' && k != 'O') return key(key_action::nothing);
    return escape_sequence(r, in);
}

// A CSI or SS3 sequence after its introducer, up to its final byte.
line_key escape_sequence(key_reader& r, key_input& in) {
    char params[16];
    std::size_t np = 0;
    int fin;
    for (;;) {
        fin = in.next_byte();
        if (fin < 0) return ended(fin, true);
        if (fin >= 0x40 && fin <= 0x7e) break;
        if (fin < 0x20 || fin > 0x7e) {  // no part of a sequence: the sequence is dropped, the key read next
            in.put_back();
            return key(key_action::redraw);
        }
        if (np < sizeof params - 1) params[np++] = char(fin);
    }
    params[np] = '\0';
    return key(sequence_key(r, params, fin));
}

// A character typed: its first byte c, and as many of the continuation
// bytes its lead byte asks for as come.
line_key character(int c, key_input& in) {
    line_key k = key(key_action::insert);
    k.text[k.len++] = char(c);
    const unsigned char lead = static_cast<unsigned char>(c);
    const std::size_t want = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    while (k.len < want) {
        const int d = in.next_byte();
        if (d < 0 || (d & 0xc0) != 0x80) {
            if (d >= 0) in.put_back();  // not part of it: read it next
            break;
        }
        k.text[k.len++] = char(d);
    }
    return k;
}

}  // namespace

line_key read_key(key_reader& r, key_input& in) {
    int c = in.next_byte();
    if (c == '\n' && r.skip_newline) c = in.next_byte();  // a pasted carriage return's newline
    r.skip_newline = false;
    if (c < 0) return ended(c, false);
    if (c == '\r' || c == '\n') {
        r.skip_newline = r.in_paste && c == '\r';
        return key(key_action::enter);
    }
    if (c == '\t') {
        if (!r.in_paste) return key(key_action::complete);
        line_key k = key(key_action::insert);
        k.text[k.len++] = '\t';
        return k;
    }
    if (c == 0x1b) return escape_key(r, in);
    if (c < 0x20 || c == 0x7f) return key(control_key(c));
    return character(c, in);
}
