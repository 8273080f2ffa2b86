#include "core/printer.h"

namespace korvex {

void Printer::print(const std::string& path, uint8_t byte) {
    if (!file) file = std::fopen(path.c_str(), "ab");
    if (!file) return;
    std::fputc(byte, file);
    if (byte == 0x0D) close();
}

void Printer::close() {
    if (file) std::fclose(file);
    file = nullptr;
}

} // namespace korvex
