/*
 * Ties runs to one private memory folder, and reads, writes or composes the text of its files.
 * Single runs and batches both build on spec, which supplies the folder's environment, so stored
 * on the same object then finds what they left. Files are opened anew at each call and nothing is
 * cached.
 */
#include "support/state.h"

#include <filesystem>
#include <fstream>
#include <iterator>

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

run_spec state::spec(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) const {
    run_spec s;
    s.args = args;
    s.env = env;
    s.env.insert(s.env.end(), extra_env.begin(), extra_env.end());
    return s;
}

run_spec state::batch(const std::string& input, std::vector<std::string> options) const {
    options.push_back("--stdin");
    run_spec s = spec(options);
    s.has_input = true;
    s.input = input;
    return s;
}

run_result state::run(const std::string& expr, const std::vector<std::string>& extra_env) const {
    return run_binary(spec({expr}, extra_env));
}

std::string state::stored() const {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    // The first match wins, and a PLOVIK_STAMP= line cannot match.
    while (std::getline(in, line))
        if (line.rfind("PLOVIK=", 0) == 0) return line.substr(7);
    return nothing_stored;
}

std::string without_stamp(const std::string& text) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        std::string line = text.substr(at, end - at);
        std::size_t eq = line.find("_STAMP=");
        // A stamp needs a nonempty name of letters, digits and underscores, then digits, blanks
        // and the newline; an unterminated last line is kept.
        bool stamp = eq != std::string::npos && eq > 0 && line.back() == '\n' &&
                     line.find_first_not_of(" ", line.find_first_not_of("0123456789", eq + 7)) == line.size() - 1 &&
                     line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_0123456789") ==
                         eq + 6;
        if (!stamp) kept += line;
        at = end;
    }
    return kept;
}

std::string stored_lines(const std::string& value, const std::string& stamp, std::size_t len) {
    std::string lines = "PLOVIK=" + value + "\nPLOVIK_STAMP=" + stamp;
    // One byte is left for the final newline: value 42 with a 9-digit stamp makes 32 bytes, so 22
    // blanks bring the total to 55. Longer text is not cut.
    if (lines.size() + 1 < len) lines.append(len - 1 - lines.size(), ' ');
    return lines + "\n";
}
