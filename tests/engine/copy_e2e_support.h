// Trees for whole-run copy tests: one with every kind of entry a backup
// meets, and a comparison of two trees that says what differs.
#pragma once

#include "platform/drives.h"
#include "platform/file.h"
#include "platform/find.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace copye2e {

namespace fs = std::filesystem;

inline void WriteFile(const std::string& path, const std::string& data) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data) {
        c = static_cast<char>(random());
    }
    return data;
}

// Every kind of entry: empty files, a large sparse file, links to a file, to
// a folder and to nowhere, hidden and read-only files, names that differ
// only in case, a name that is not UTF-8, quotation marks and spaces, and a
// path longer than 300 characters. Returns the number of files, links
// included.
inline int MakeTree(const std::string& root) {
    int files = 0;
    auto file = [&](const std::string& name, const std::string& data) {
        WriteFile(root + "/" + name, data);
        ++files;
    };
    file("empty", "");
    file("folder/empty too", "");
    file("folder/small.txt", "some text\n");
    file("folder/Case.txt", "upper");
    file("folder/case.txt", "lower");
    file(".hidden", "hidden by its name");
    file("folder/with \"quotes\" and spaces.txt", "quoted");
    file(std::string("folder/not-utf8-\xff\xfe.bin"), Bytes(3000, 1));
    file("folder/read only.txt", "cannot change me");
    ::chmod((root + "/folder/read only.txt").c_str(), 0444);
    file("folder/private.txt", "mine only");
    ::chmod((root + "/folder/private.txt").c_str(), 0600);
    file("big.bin", Bytes(5 * 1024 * 1024 + 123, 2));
    std::string deep = "deep";
    while (deep.size() < 320) {
        deep += "/a-rather-long-folder-name-" + std::to_string(deep.size());
    }
    file(deep + "/leaf.txt", "far down");
    {
        const std::string sparse = root + "/sparse.img";
        const int fd = ::open(sparse.c_str(), O_CREAT | O_WRONLY, 0644);
        const std::string chunk = Bytes(4096, 3);
        ::pwrite(fd, chunk.data(), chunk.size(), 0);
        ::pwrite(fd, chunk.data(), chunk.size(), 32LL << 20);
        ::ftruncate(fd, 64LL << 20);
        ::close(fd);
        ++files;
    }
    ::symlink("small.txt", (root + "/folder/link-to-file").c_str());
    ::symlink("/nowhere/at/all", (root + "/dangling").c_str());
    ::symlink("folder", (root + "/link-to-folder").c_str());
    files += 3;
    return files;
}

struct Difference {
    std::string path;
    std::string what;
};

// The attributes of an entry as the program sees them.
inline std::uint32_t AttributesOf(const std::string& host) {
    platform::FindData data;
    if (platform::GetFindData(platform::FromHostPath(host), data) != 0) {
        return 0xFFFFFFFF;
    }
    return data.attributes;
}

// What differs between two trees: entries, types, contents, modification
// times to the nanosecond, permission bits, link targets and attributes
// (the archive bit, which the copy's own writing sets, aside).
inline std::vector<Difference> CompareTrees(const std::string& left, const std::string& right,
                                            bool folderTimes = true) {
    std::vector<Difference> differences;
    std::map<std::string, bool> seen;
    auto add = [&](const std::string& path, const std::string& what) {
        differences.push_back({path, what});
    };
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(left, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string relative = it->path().lexically_relative(left).string();
        seen[relative] = true;
        const std::string a = it->path().string();
        const std::string b = right + "/" + relative;
        struct stat sa {};
        struct stat sb {};
        ::lstat(a.c_str(), &sa);
        if (::lstat(b.c_str(), &sb) != 0) {
            add(relative, "missing");
            continue;
        }
        if ((sa.st_mode & S_IFMT) != (sb.st_mode & S_IFMT)) {
            add(relative, "type");
            continue;
        }
        if (S_ISLNK(sa.st_mode)) {
            if (fs::read_symlink(a, error) != fs::read_symlink(b, error)) {
                add(relative, "link target");
            }
        } else if (S_ISREG(sa.st_mode)) {
            if (sa.st_size != sb.st_size || ReadFile(a) != ReadFile(b)) {
                add(relative, "contents");
            }
            if ((sa.st_mode & 07777) != (sb.st_mode & 07777)) {
                add(relative, "permissions");
            }
            if (sb.st_blocks > sa.st_blocks + 64) {
                add(relative, "holes filled");
            }
        }
        if ((!S_ISDIR(sa.st_mode) || folderTimes) &&
            (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec || sa.st_mtim.tv_nsec != sb.st_mtim.tv_nsec)) {
            add(relative, "modification time");
        }
        if (!S_ISLNK(sa.st_mode) &&
            ((AttributesOf(a) ^ AttributesOf(b)) & ~platform::kAttrArchive) != 0) {
            add(relative, "attributes");
        }
        if (S_ISLNK(sa.st_mode) && it->is_directory(error)) {
            it.disable_recursion_pending();
        }
    }
    for (auto it = fs::recursive_directory_iterator(right, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string relative = it->path().lexically_relative(right).string();
        if (!seen.count(relative)) {
            add(relative, "extra");
        }
        if (it->is_symlink(error)) {
            it.disable_recursion_pending();
        }
    }
    return differences;
}

inline std::string Describe(const std::vector<Difference>& differences) {
    std::string text;
    for (const Difference& d : differences) {
        text += d.path + ": " + d.what + "\n";
    }
    return text;
}

} // namespace copye2e
