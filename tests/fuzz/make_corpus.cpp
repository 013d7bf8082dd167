// Writes the fuzz seed corpus from the test tables, at build time:
//   make_corpus TESTS-DIR SEED-DIR
// Every string literal of TESTS-DIR/*.cpp becomes an expression seed, and
// the texts that suit them also become values of PLOVIK, of the stored
// memory and of argv[0]. The input layout is described at the top of
// fuzz_plovik.cpp. SEED-DIR is emptied first and holds the seeds alone,
// each named by a hash of its bytes; the same tables give the same seeds.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bytes = std::string;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text of a literal with its escapes taken as the compiler takes
// them, as far as the tables use them; an unknown escape is its letter.
bytes decode(const std::string& text) {
    bytes out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char n = text[++i];
        if (n == 'x' && i + 1 < text.size() && hex_digit(text[i + 1]) >= 0) {  // one or two digits
            int value = hex_digit(text[++i]);
            if (i + 1 < text.size() && hex_digit(text[i + 1]) >= 0) value = value * 16 + hex_digit(text[++i]);
            out += char(value);
            continue;
        }
        switch (n) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        case 'a': out += '\a'; break;
        default: out += n; break;  // \\, \", \' and the rest
        }
    }
    return out;
}

// The string literals of a source: from a double quote to the next one on
// the same line, a backslash taking the character after it along; where no
// quote closes the line, the search goes on after the opening one.
void literals(const std::string& source, std::set<bytes>& texts) {
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] != '"') continue;
        std::size_t j = i + 1;
        bool closed = false;
        while (j < source.size() && source[j] != '\n') {
            if (source[j] == '"') {
                closed = true;
                break;
            }
            if (source[j] == '\\') {
                if (j + 1 >= source.size() || source[j + 1] == '\n') break;
                ++j;
            }
            ++j;
        }
        if (!closed) continue;
        bytes t = decode(source.substr(i + 1, j - i - 1));
        if (!t.empty() && t.size() <= 300 && t.find('\0') == bytes::npos && t.rfind("#include", 0) != 0)
            texts.insert(t);
        i = j;
    }
}

// numbers, and texts that only look like one
bool numeric(const bytes& t) {
    if (t.size() > 40) return false;
    for (char c : t)
        if (bytes("-+ \t.0123456789abcdefABCDEFxXnNiI()").find(c) == bytes::npos) return false;
    return true;
}

bytes head(int flags, int more) { return bytes{char(flags), char(more)}; }
bytes with_length(int flags, int more, std::size_t length) { return head(flags, more) + char(length); }
bytes field(const char* text) { return bytes(text, std::char_traits<char>::length(text) + 1); }  // and its NUL

// the flags of fuzz_plovik.cpp
constexpr int PLOVIK = 0x01, XDG_ABS = 0x02, HOME_ABS = 0x08, FILE = 0x20, ARGV0 = 0x40, NO_ARGV = 0x80;
constexpr int REPEAT = 0x01, JUNK_ENV = 0x02, BARE = 0x04, MARK = 0x08, MARK_PLOVIK = 0x10, LINES = 0x20;

std::set<bytes> seeds_of(const std::set<bytes>& texts) {
    std::set<bytes> seeds;
    for (const bytes& t : texts) {
        seeds.insert(head(0, 0) + t);
        if (numeric(t)) {
            seeds.insert(head(PLOVIK, 0) + t + field("") + "@*2");
            seeds.insert(head(PLOVIK | XDG_ABS | HOME_ABS, REPEAT) + t + field("") + "@");
            seeds.insert(with_length(XDG_ABS | FILE, 0, t.size()) + t + "@+1");
            seeds.insert(with_length(HOME_ABS | FILE, 0, 7 + t.size()) + "PLOVIK=" + t + "@");
            // PLOVIK as the shell integration's mirror, and set by hand beside a mark
            const bytes stored = "PLOVIK=7\n";
            seeds.insert(with_length(PLOVIK | XDG_ABS | FILE, MARK | MARK_PLOVIK, stored.size()) + stored + t +
                         field("") + field("9:x") + "@");
            seeds.insert(with_length(PLOVIK | XDG_ABS | FILE, MARK, stored.size()) + stored + t + field("") + t +
                         field("") + "--recall");
            seeds.insert(head(PLOVIK | HOME_ABS, MARK) + t + field("") + "1:2:" + t + "x" + field("") + "@*2");
        }
        if ((t.size() < 40 && t.find('/') != bytes::npos) || t == "C" || t == "c")
            seeds.insert(head(ARGV0, 0) + t + field("") + "(1+2");
        if (t.size() > 1 && t.size() <= 12) {  // one argument per character
            bytes s = head(0, 0);
            for (std::size_t i = 0; i < t.size(); ++i) s += (i > 0 ? bytes(1, '\0') : bytes()) + t[i];
            seeds.insert(s);
        }
        if (t.size() < 40) {  // the run options in front
            seeds.insert(head(0, 0) + field("--terse") + t);
            seeds.insert(head(0, 0) + field("-q") + field("--trace") + t);
            seeds.insert(head(0, 0) + field("--strict") + t);
        }
    }
    const std::vector<std::vector<const char*>> runs = {{"--help"},
                                                        {"-h"},
                                                        {"--version"},
                                                        {"-V"},
                                                        {"--recall"},
                                                        {"--shell-init", "bash"},
                                                        {"--shell-init", "zsh"},
                                                        {"--shell-init", "fish"},
                                                        {"--shell-init", "sh"},
                                                        {"--shell-init", "csh"},
                                                        {""},
                                                        {},
                                                        {"--quiet"},
                                                        {"--terse", "--trace", "-q", "2*(3+4)"},
                                                        {"--trace", "sin(0)+fact(3)"}};
    for (const auto& args : runs) {
        bytes s = head(0, 0);
        for (std::size_t i = 0; i < args.size(); ++i) s += (i > 0 ? bytes(1, '\0') : bytes()) + args[i];
        seeds.insert(s);
    }
    seeds.insert(head(NO_ARGV, 0));
    seeds.insert(head(XDG_ABS | HOME_ABS, BARE) + "1+2");
    seeds.insert(head(XDG_ABS | HOME_ABS, JUNK_ENV) + "@");
    seeds.insert(head(0x04 | 0x10, 0) + "@+1");  // relative folders
    seeds.insert(head(0x06 | 0x18, 0) + "2*3");  // empty folders
    // --stdin: the test tables' texts as the lines of one batch, in small groups
    std::vector<bytes> batch;
    for (const bytes& t : texts)
        if (t.size() < 60) batch.push_back(t);  // in order: a set is sorted
    for (std::size_t i = 0; i < batch.size(); i += 6) {
        bytes lines;
        for (std::size_t j = i; j < batch.size() && j < i + 6; ++j) lines += (j > i ? "\n" : "") + batch[j];
        seeds.insert(head(XDG_ABS | HOME_ABS, LINES) + field("5") + field("@*2") + lines);
        seeds.insert(head(XDG_ABS, LINES) + field("--terse") + lines + "\r\n\n@");
    }
    seeds.insert(head(XDG_ABS | HOME_ABS, LINES) + field("-q") + field("--trace") + "1+2*3\n\n-2^2\n1E308*10\n@+1");
    seeds.insert(head(XDG_ABS | HOME_ABS, LINES) + field("--terse") + field("--strict") +
                 "0^0\nexp(1000)\n2\ncos(3e9)\n@+1");
    return seeds;
}

// FNV-1a, 64 bits, in hexadecimal
std::string name_of(const bytes& seed) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : seed) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus TESTS-DIR SEED-DIR\n");
        return 2;
    }
    const std::error_code io_error = std::make_error_code(std::errc::io_error);
    try {
        std::set<bytes> texts;
        for (const fs::directory_entry& e : fs::directory_iterator(argv[1])) {
            if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
            std::ifstream in(e.path(), std::ios::binary);
            if (!in) throw fs::filesystem_error("cannot open", e.path(), io_error);
            literals(std::string(std::istreambuf_iterator<char>(in), {}), texts);
            if (in.bad()) throw fs::filesystem_error("cannot read", e.path(), io_error);
        }
        const std::set<bytes> seeds = seeds_of(texts);
        const fs::path dir = argv[2];
        fs::create_directories(dir);
        for (const fs::directory_entry& old : fs::directory_iterator(dir)) fs::remove_all(old.path());
        for (const bytes& s : seeds) {
            std::ofstream out(dir / name_of(s), std::ios::binary);
            out.write(s.data(), std::streamsize(s.size()));
            if (!out.flush()) throw fs::filesystem_error("cannot write", dir / name_of(s), io_error);
        }
        std::printf("%zu seeds in %s\n", seeds.size(), dir.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
