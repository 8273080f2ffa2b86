// Reading the small files held in a zip archive (ROM sets are often kept as one .zip).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace korvex {

struct ArchiveMember {
    std::string name; // the member's file name, without the folders inside the archive
    std::vector<uint8_t> bytes;
};

struct ArchiveRead {
    bool ok = false;
    int reason = 0;    // fileReason (files/atomic_file.h) when !ok
    std::string error; // the zip library's own words, after the member they concern, when it gave any
    std::vector<ArchiveMember> members;
    std::vector<std::pair<std::string, uint64_t>> others; // files not read: name (as above), size
};

// The archive's files whose size is one of `sizes`, each read whole and checked against its
// CRC. Anything damaged refuses the whole archive. The archive itself may be at most
// `maxArchiveBytes` long, and at most `maxEntries` entries are looked at.
ArchiveRead readZipMembers(const std::string& path, std::span<const size_t> sizes,
                           uint64_t maxArchiveBytes = 64u << 20, uint64_t maxEntries = 4096);

} // namespace korvex
