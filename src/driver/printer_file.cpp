#include "driver/printer_file.h"

#include "formats/atomic_file.h"

namespace korvex {

void PrinterFile::print(const std::string& path, uint8_t byte) {
    std::string error; // the byte is dropped; the next one tries again
    if (!file) file = openForAppend(path, error);
    if (!file) return;
    std::fputc(byte, file);
    if (byte == 0x0D) close();
}

void PrinterFile::close() {
    if (file) std::fclose(file);
    file = nullptr;
}

void writePrinterOutput(PrinterFile& file, Printer& printer, const std::string& path) {
    for (const uint8_t byte : printer.pending) file.print(path, byte);
    printer.pending.clear();
}

} // namespace korvex
