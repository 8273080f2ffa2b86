#include "files/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace korvex {

WriteResult writeFileAtomic(const std::string& path, std::span<const uint8_t> bytes) {
    namespace fs = std::filesystem;
    if (path.empty()) return {false, "no file name"};
    const fs::path target(path);
    // A name no other writer uses at the same moment, in the target's folder so rename stays atomic.
    std::random_device entropy;
    fs::path temporary = target;
    temporary += ".tmp" + std::to_string(entropy() % 1000000);

    std::FILE* file = std::fopen(temporary.string().c_str(), "wb");
    if (!file) return {false, std::strerror(errno)};
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fflush(file) == 0 && written;
    const int writeErrno = errno;
    written = std::fclose(file) == 0 && written;
    std::error_code error;
    if (!written) {
        fs::remove(temporary, error);
        return {false, std::strerror(writeErrno ? writeErrno : EIO)};
    }
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return {false, error.message()};
    }
    return {true, {}};
}

} // namespace korvex
