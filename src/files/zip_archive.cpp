#include "files/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "files/atomic_file.h"

namespace korvex {

namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct MemberCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string zipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}



ArchiveRead readMembers(const std::string& path, std::span<const size_t> sizes, uint64_t maxArchiveBytes,
                        uint64_t maxEntries) {
    ArchiveRead result;
    std::error_code fsError;
    const auto status = std::filesystem::status(path, fsError);
    if (!std::filesystem::is_regular_file(status)) {
        result.reason = fileReason::notRegular;
        return result;
    }
    const auto length = std::filesystem::file_size(path, fsError);
    if (fsError) {
        result.reason = fileReason::cannotRead;
        result.error = fsError.message();
        return result;
    }
    if (length > maxArchiveBytes) {
        result.reason = fileReason::tooLarge;
        return result;
    }

    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        result.reason = fileReason::cannotRead;
        result.error = zipError(code);
        return result;
    }
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    if (entries < 0 || static_cast<uint64_t>(entries) > maxEntries) {
        result.reason = fileReason::tooLarge;
        return result;
    }
    for (zip_int64_t index = 0; index < entries; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) {
            result.reason = fileReason::cannotRead;
            result.error = zip_strerror(archive.get());
            return result;
        }
        const std::string inner = stat.name;
        if (inner.empty() || inner.back() == '/') continue; // a folder
        if (std::find(sizes.begin(), sizes.end(), stat.size) == sizes.end()) {
            result.others.emplace_back(std::filesystem::path(inner).filename().string(), stat.size);
            continue;
        }

        std::unique_ptr<zip_file_t, MemberCloser> file(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
        if (!file) {
            result.reason = fileReason::cannotRead;
            result.error = inner + ": " + zip_strerror(archive.get());
            return result;
        }
        ArchiveMember member;
        member.name = std::filesystem::path(inner).filename().string();
        member.bytes.resize(stat.size + 1); // one byte more: a member longer than it says is damaged
        zip_int64_t got = 0;
        while (static_cast<uint64_t>(got) < member.bytes.size()) {
            const zip_int64_t n = zip_fread(file.get(), member.bytes.data() + got,
                                            static_cast<zip_uint64_t>(member.bytes.size()) - static_cast<zip_uint64_t>(got));
            if (n < 0) {
                result.reason = fileReason::cannotRead;
                result.error = inner + ": " + zip_file_strerror(file.get());
                return result;
            }
            if (n == 0) break;
            got += n;
        }
        if (static_cast<uint64_t>(got) != stat.size) {
            result.reason = fileReason::cannotRead;
            result.error = inner + ": " + zipError(ZIP_ER_INCONS);
            return result;
        }
        member.bytes.resize(stat.size);
        result.members.push_back(std::move(member));
    }
    result.ok = true;
    return result;
}

} // namespace

ArchiveRead readZipMembers(const std::string& path, std::span<const size_t> sizes, uint64_t maxArchiveBytes,
                           uint64_t maxEntries) {
    ArchiveRead result = readMembers(path, sizes, maxArchiveBytes, maxEntries);
    if (!result.ok) { // nothing of a refused archive is used
        result.members.clear();
        result.others.clear();
    }
    return result;
}

} // namespace korvex
