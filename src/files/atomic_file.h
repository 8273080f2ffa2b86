// Writing user files so that a crash, a kill or a full disk leaves either the old or the new
// content, never a mix: write a temporary file in the same folder, flush it, rename it over.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvex {

struct WriteResult {
    bool ok = false;
    std::string error; // reason when !ok
    explicit operator bool() const { return ok; }
};

WriteResult writeFileAtomic(const std::string& path, std::span<const uint8_t> bytes);

} // namespace korvex
