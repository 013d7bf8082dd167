// The manual page against the program: every numbered error with the
// program's own message, every function with its usage-screen description,
// and every shell transcript in the page run again and compared line by line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "functions/table.h"
#include "run/errors.h"
#include "support/run_binary.h"

namespace {

std::vector<std::string> raw_lines() {
    std::ifstream in(PLOVIK_MAN_PAGE);
    EXPECT_TRUE(in) << "cannot read " << PLOVIK_MAN_PAGE;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The text that a line stands for once its escapes are read, for the
// escapes the page uses; any other escape is a test failure, so that a
// transcript never compares against a half-read line.
std::string unescape(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        char c = i + 1 < line.size() ? line[i + 1] : '\0';
        ++i;
        switch (c) {
        case '-': out += '-'; break;
        case 'e': out += '\\'; break;
        case ' ': out += ' '; break;
        case '&':
        case '%':
        case 'c': break;
        case 'f':  // \fB \fI \fR \fP
            if (i + 1 < line.size()) ++i;
            break;
        case '(': {
            std::string name = line.substr(i + 1, 2);
            i += 2;
            if (name == "aq")
                out += '\'';
            else if (name == "dq")
                out += '"';
            else if (name == "ha")
                out += '^';
            else if (name == "ti")
                out += '~';
            else if (name == "ga")
                out += '`';
            else
                ADD_FAILURE() << "unknown character \\(" << name << " in: " << line;
            break;
        }
        default: ADD_FAILURE() << "unknown escape \\" << c << " in: " << line;
        }
    }
    return out;
}

std::string unescaped_page() {
    std::string page;
    for (const std::string& line : raw_lines()) page += unescape(line) + "\n";
    return page;
}

TEST(ManPage, ListsEveryNumberedErrorWithItsMessage) {
    const std::string page = unescaped_page();
    for (int n = 0; n < error_count; ++n) {
        std::string entry = ".TP\n.B " + std::to_string(n) + "\n" + error_messages[n] + "\n";
        EXPECT_NE(page.find(entry), std::string::npos) << "missing or different:\n" << entry;
    }
}

TEST(ManPage, DescribesEveryFunctionAsTheUsageScreenDoes) {
    const std::string page = unescaped_page();
    for (const func_entry* f = func_table; f->routine != nullptr; ++f) {
        std::string entry = ".TP\n.BI " + std::string(f->name) + "( x )\n" + f->description;
        std::size_t at = page.find(entry);
        ASSERT_NE(at, std::string::npos) << "missing or different:\n" << entry;
        char next = page[at + entry.size()];
        EXPECT_TRUE(next == '.' || next == ';' || next == ':' || next == ',') << entry << next;
    }
}

struct transcript {
    int line;                           // where the block starts in the page
    std::vector<std::string> commands;  // the text after each "$ "
    std::string text;                   // the whole block as the page shows it
};

// The example blocks that open with a shell prompt.
std::vector<transcript> transcripts() {
    std::vector<transcript> found;
    const std::vector<std::string> lines = raw_lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != ".EX") continue;
        transcript t{int(i + 2), {}, {}};
        std::size_t j = i + 1;
        for (; j < lines.size() && lines[j] != ".EE"; ++j) {
            EXPECT_FALSE(!lines[j].empty() && lines[j][0] == '.') << "request inside an example, line " << j + 1;
            std::string text = unescape(lines[j]);
            if (text.rfind("$ ", 0) == 0) t.commands.push_back(text.substr(2));
            t.text += text + "\n";
        }
        i = j;
        if (t.text.rfind("$ ", 0) == 0) found.push_back(t);
    }
    return found;
}

std::string sh_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the commands in one shell, in a fresh state folder with no stored
// result, and puts the transcript together as a terminal would show it.
std::string run_transcript(const std::vector<std::string>& commands) {
    const std::string dir = temp_dir();
    std::string bin = plovik_binary();
    bin = bin.substr(0, bin.rfind('/'));
    const std::string marker = "@@ next command @@";
    std::string script =
        "exec 2>&1 </dev/null\n"
        "cd " +
        sh_quote(dir) +
        " || exit 99\n"
        "mkdir state || exit 99\n"
        "PATH=" +
        sh_quote(bin) + ":\"$PATH\" HOME=" + sh_quote(dir) + " XDG_STATE_HOME=" + sh_quote(dir + "/state") +
        " LC_ALL=C\n"
        "export PATH HOME XDG_STATE_HOME LC_ALL\n"
        "unset PLOVIK ENV\n";
    for (const std::string& c : commands)
        script += "st=$?; printf '%s\\n' " + sh_quote(marker) + "; (exit $st)\n" + c + "\n";
    const std::string path = dir + "/transcript.sh";
    std::ofstream(path) << script;

    std::FILE* p = popen(("/bin/sh " + sh_quote(path)).c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "cannot start /bin/sh";
        return "";
    }
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);

    std::string shown;
    std::size_t next = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line == marker && next < commands.size())
            shown += "$ " + commands[next++] + "\n";
        else
            shown += line + "\n";
    }
    return shown;
}

TEST(ManPage, TranscriptsShowWhatTheProgramDoes) {
    const std::vector<transcript> all = transcripts();
    EXPECT_FALSE(all.empty());
    for (const transcript& t : all) {
        SCOPED_TRACE("example at line " + std::to_string(t.line));
        // the shell snippets start the binary by its path, which a shell
        // cannot do for a binary of another CPU
        bool snippet = false;
        for (const std::string& c : t.commands) snippet = snippet || c.find("--shell-init") != std::string::npos;
        if (snippet && under_emulator()) continue;
        EXPECT_EQ(run_transcript(t.commands), t.text);
    }
}

}  // namespace
