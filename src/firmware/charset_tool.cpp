// Build tool: turns the text-art character set (charset.txt) into the 8 KB generator image.
// Usage: korvex-charset-tool <charset.txt> <output.bin>. Any malformed line stops the build.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr int setSize = 2048;
constexpr int glyphLines = 10;

int glyphOffset(int code, int line) {
    return (code & 3) + (code >> 2) * 64 + 4 * line;
}

bool fail(const std::string& file, int lineNumber, const std::string& what) {
    std::cerr << file << ":" << lineNumber << ": " << what << "\n";
    return false;
}

// One line without its end; a checkout with CRLF line ends reads the same as one with LF.
bool readLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool convert(const std::string& inputPath, std::array<uint8_t, 4 * setSize>& image) {
    std::ifstream in(inputPath);
    if (!in) return fail(inputPath, 0, "cannot be read");
    std::array<std::array<bool, 128>, 4> drawn{};
    int set = -1;
    int lineNumber = 0;
    std::string line;
    while (readLine(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "set") {
            int from = -1;
            std::string copy;
            if (!(words >> set) || set < 0 || set > 3) return fail(inputPath, lineNumber, "set must be 0-3");
            if (words >> copy) {
                if (copy != "copy" || !(words >> from) || from < 0 || from >= set)
                    return fail(inputPath, lineNumber, "expected: set N copy M, M < N");
                for (int i = 0; i < setSize; ++i) image[set * setSize + i] = image[from * setSize + i];
                drawn[set] = drawn[from];
            }
        } else if (keyword == "code") {
            unsigned code = 0;
            if (set < 0) return fail(inputPath, lineNumber, "code before any set");
            if (!(words >> std::hex >> code) || code > 0x7F)
                return fail(inputPath, lineNumber, "code must be 00-7F");
            if (drawn[set][code]) return fail(inputPath, lineNumber, "code drawn twice");
            drawn[set][code] = true;
            for (int row = 0; row < glyphLines; ++row) {
                ++lineNumber;
                if (!readLine(in, line) || line.size() != 8)
                    return fail(inputPath, lineNumber, "expected a line of 8 pixels");
                uint8_t bits = 0;
                for (int x = 0; x < 8; ++x) {
                    if (line[x] == '#')
                        bits = static_cast<uint8_t>(bits | (1 << x));
                    else if (line[x] != '.')
                        return fail(inputPath, lineNumber, "pixels are '#' or '.'");
                }
                image[set * setSize + glyphOffset(static_cast<int>(code), row)] = bits;
            }
        } else {
            return fail(inputPath, lineNumber, "unknown line: " + line);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: korvex-charset-tool <charset.txt> <output.bin>\n";
        return 2;
    }
    std::array<uint8_t, 4 * setSize> image{};
    if (!convert(argv[1], image)) return 1;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
