// Printer output: the bytes the program sent to port 0x11 (the machine's Printer record) are
// appended to korvex-printer.txt.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "chips/printer.h"

namespace korvex {

class PrinterFile {
  public:
    PrinterFile() = default;
    PrinterFile(const PrinterFile&) = delete;
    PrinterFile& operator=(const PrinterFile&) = delete;
    ~PrinterFile() { close(); }

    // Appends the byte; the file is opened lazily and closed after each carriage return, so a
    // line reaches the disk when it ends. A file that cannot be opened drops the byte; the
    // next byte tries again.
    void print(const std::string& path, uint8_t byte);
    void close();
    bool isOpen() const { return file != nullptr; }

  private:
    std::FILE* file = nullptr;
};

// Hands every byte the printer record holds to the file at `path`, in order, and empties it.
void writePrinterOutput(PrinterFile& file, Printer& printer, const std::string& path);

inline constexpr const char* printerFileName = "korvex-printer.txt";

} // namespace korvex
