#include "golden.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvex::test {

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

int colourIndex(uint32_t pixel) {
    int index = 0;
    const uint32_t parts[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int bit = 0; bit < 3; ++bit) {
        const uint32_t part = pixel & parts[bit];
        if (part == parts[bit])
            index |= 1 << bit;
        else if (part != 0)
            return -1;
    }
    return pixel >> 24 ? -1 : index;
}

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

std::vector<uint8_t> encodeGolden(const ScreenBuffer& screen, int pixelRepeat, std::string& problem) {
    const int width = ScreenBuffer::width / pixelRepeat, height = ScreenBuffer::height;
    std::vector<uint8_t> pixels;
    for (int y = height - 1; y >= 0; --y) {
        const uint32_t* row = screen.pixels.data() + y * ScreenBuffer::width;
        for (int x = 0; x < ScreenBuffer::width; ++x) {
            const bool inPalette = colourIndex(row[x]) >= 0, uniform = row[x] == row[x - x % pixelRepeat];
            if (!inPalette || !uniform) {
                problem = std::string(inPalette ? "emulated pixel not drawn uniformly"
                                                : "pixel outside the palette") +
                          " at " + std::to_string(x) + "," + std::to_string(y);
                return {};
            }
        }
        int x = 0;
        while (x < width) {
            const uint32_t value = row[x * pixelRepeat];
            const int index = colourIndex(value);
            int run = 1;
            while (x + run < width && run < 255 && row[(x + run) * pixelRepeat] == value) ++run;
            pixels.push_back(uint8_t(run));
            pixels.push_back(uint8_t(index));
            x += run;
        }
        pixels.push_back(0); // end of line
        pixels.push_back(0);
    }
    pixels.back() = 1; // end of bitmap
    constexpr uint32_t paletteSize = 8 * 4, offset = 54 + paletteSize;
    std::vector<uint8_t> out{'B', 'M'};
    put32(out, offset + static_cast<uint32_t>(pixels.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, width);
    put32(out, height);
    put16(out, 1);
    put16(out, 8);
    put32(out, 1); // BI_RLE8
    put32(out, static_cast<uint32_t>(pixels.size()));
    put32(out, 0);
    put32(out, 0);
    put32(out, 8);
    put32(out, 0);
    for (int i = 0; i < 8; ++i) { // blue, green, red, 0
        out.push_back((i & 4) ? 0xFF : 0);
        out.push_back((i & 2) ? 0xFF : 0);
        out.push_back((i & 1) ? 0xFF : 0);
        out.push_back(0);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

bool matchesGolden(const ScreenBuffer& screen, int pixelRepeat, const std::string& name,
                   std::string& message) {
    const std::vector<uint8_t> actual = encodeGolden(screen, pixelRepeat, message);
    if (actual.empty()) return false;
    const std::filesystem::path reference = std::filesystem::path(KORVEX_GOLDEN_DIR) / (name + ".bmp");
    if (const char* update = std::getenv("KORVEX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        if (!writeFile(reference, actual)) {
            message = "cannot write " + reference.string();
            return false;
        }
        return true;
    }
    std::ifstream in(reference, std::ios::binary);
    const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    if (expected == actual) return true;
    const std::filesystem::path written =
        std::filesystem::path(KORVEX_BINARY_DIR) / "golden-actual" / (name + ".bmp");
    writeFile(written, actual);
    message = expected.empty() ? "no reference " + reference.string() : "differs from " + reference.string();
    message += "; actual picture in " + written.string();
    return false;
}

} // namespace korvex::test
