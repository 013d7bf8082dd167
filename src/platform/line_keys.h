// The line editor's keys: the bytes a terminal sends for a key (a control
// character, Escape and a key for Alt, a CSI or SS3 sequence, the bytes of
// a UTF-8 character) read one key at a time and named by what the key
// does. Pastes come between the bracketed paste's marks; inside one, Tab is
// text and a carriage return's newline goes with it. Apart from any
// terminal: the bytes come from a key_input.
#pragma once

#include <cstddef>

// The bytes the keys are read from. next_byte() is the next byte (0 to
// 255) or one of the codes below; put_back() has the byte just read read
// again next.
class key_input {
public:
    enum { END = -1, ERROR = -2, STOP = -3 };  // the end of the input, a failed read, a stop signal
    virtual int next_byte() = 0;
    virtual void put_back() = 0;
    // Whether a byte follows an Escape at once, as in a key's sequence; a
    // terminal says no when none comes soon, for Escape typed alone.
    virtual bool byte_follows() { return true; }

protected:
    ~key_input() = default;
};

enum class key_action {
    nothing,               // an unknown control key, Alt and an unknown key
    escape,                // Escape alone
    redraw,                // an unknown sequence, a paste mark: the line drawn again
    insert,                // text: the key's bytes
    enter,                 // Enter
    input_end,             // the input ended between keys
    input_cut,             // the input ended inside a key
    input_error,           // reading failed
    input_stopped,         // a stop signal came
    home,                  // Ctrl-A, Home
    end,                   // Ctrl-E, End
    char_back,             // Ctrl-B, Left
    char_forward,          // Ctrl-F, Right
    word_back,             // Alt-b, Alt-Left, Ctrl-Left
    word_forward,          // Alt-f, Alt-Right, Ctrl-Right
    delete_back,           // Backspace
    delete_forward,        // Delete
    end_or_delete,         // Ctrl-D: the end on an empty line, else Delete
    kill_to_end,           // Ctrl-K
    kill_to_start,         // Ctrl-U
    kill_word_back,        // Ctrl-W
    kill_word_back_punct,  // Alt-Backspace
    kill_word_forward,     // Alt-d
    yank,                  // Ctrl-Y
    transpose,             // Ctrl-T
    undo,                  // Ctrl-_
    search_back,           // Ctrl-R
    search_forward,        // Ctrl-S
    cancel,                // Ctrl-G
    clear_screen,          // Ctrl-L
    history_back,          // Ctrl-P, Up
    history_forward,       // Ctrl-N, Down
    interrupt,             // Ctrl-C
    suspend,               // Ctrl-Z
    complete,              // Tab
};

struct line_key {
    key_action action;
    char text[4];  // for insert: a UTF-8 character (or the bytes of one begun), or a pasted Tab
    std::size_t len;
};

// What the keys read so far leave for the next: inside a paste, and a
// pasted carriage return's newline still to come. All false at the start.
struct key_reader {
    bool in_paste;
    bool skip_newline;
};

// The next key.
line_key read_key(key_reader& r, key_input& in);
