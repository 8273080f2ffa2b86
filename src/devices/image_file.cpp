#include "devices/image_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>

namespace korvex {

std::unique_ptr<uint8_t[]> allocateBytes(int32_t size) {
    if (size < 0) return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(size > 0 ? size : 1)]);
}

ImageRead readImageFile(const std::string& path, int32_t headBytes, int32_t tailBytes, ImageBuffer& out) {
    namespace fs = std::filesystem;
    if (path.empty()) return ImageRead::openFailed;
    std::error_code error;
    if (!fs::is_regular_file(fs::path(path), error) || error) return ImageRead::openFailed;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return ImageRead::openFailed;

    const uintmax_t size = fs::file_size(fs::path(path), error);
    if (error) {
        std::fclose(file);
        return ImageRead::openFailed;
    }
    const uintmax_t room = static_cast<uintmax_t>(headBytes) + static_cast<uintmax_t>(tailBytes);
    if (size > static_cast<uintmax_t>(std::numeric_limits<int32_t>::max()) - room) {
        std::fclose(file);
        return ImageRead::tooLarge;
    }
    const auto fileSize = static_cast<int32_t>(size);
    const int32_t capacity = headBytes + fileSize + tailBytes;
    std::unique_ptr<uint8_t[]> bytes = allocateBytes(capacity);
    if (!bytes) {
        std::fclose(file);
        return ImageRead::noMemory;
    }
    std::memset(bytes.get(), 0, static_cast<size_t>(capacity));
    const size_t got =
        fileSize > 0 ? std::fread(bytes.get() + headBytes, 1, static_cast<size_t>(fileSize), file) : 0;
    const bool complete = got == static_cast<size_t>(fileSize) && !std::ferror(file);
    std::fclose(file);
    if (!complete) return ImageRead::openFailed;

    out.bytes = std::move(bytes);
    out.fileSize = fileSize;
    out.capacity = capacity;
    return ImageRead::ok;
}

void createFileIfMissing(const std::string& path) {
    if (path.empty()) return;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::path(path), error) || error) return;
    // Append mode creates the file and cannot truncate one that appeared meanwhile.
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) std::fclose(file);
}

} // namespace korvex
