// The floors of the whole-run benchmarks: the least a copy or a scan of the
// benchmark tree can cost on this machine, with nothing of the program in
// it. copy_run_bench.sh times them in the same rounds as the program, cp and
// rsync, so that each ratio can be read beside the ratio of its floor.
//
//   floor_timing copy SOURCE TARGET
//       every file of SOURCE (its files and the files of its folders, one
//       level deep, as the benchmark tree is made) copied to TARGET by two
//       threads: an open, reads and writes of 2 MiB and a close for each
//       file; no times, owners, attributes or log.
//   floor_timing scan [--attributes] FIRST SECOND
//       both trees listed at once, one thread each: the listing and a statx
//       of each entry, and with --attributes the read of the extended
//       attribute that holds an entry's Windows attributes, as a run's scan
//       makes them; nothing is kept.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The *at form of getxattr, named here as the program names it where the C
// library has no name for it yet.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif

constexpr std::size_t kCopyBlock = 2 * 1024 * 1024;
constexpr char kAttributeName[] = "user.DOSATTRIB";

struct Entry {
    std::string name;
    bool folder = false;
};

// The entries of a folder, without "." and "..".
std::vector<Entry> List(int folder) {
    std::vector<Entry> entries;
    DIR* listing = ::fdopendir(::dup(folder));
    if (listing == nullptr) {
        return entries;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        entries.push_back({name, entry->d_type == DT_DIR});
    }
    ::closedir(listing);
    return entries;
}

bool CopyOne(int from, int to, const char* name, char* block) {
    const int in = ::openat(from, name, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    const int out = ::openat(to, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    while (ok) {
        const ssize_t got = ::read(in, block, kCopyBlock);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = ::write(out, block, static_cast<std::size_t>(got)) == got;
    }
    ::close(in);
    if (out >= 0) {
        ::close(out);
    }
    return ok;
}

int Copy(const char* source, const char* target) {
    const int from = ::open(source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int to = ::open(target, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (from < 0 || to < 0) {
        std::perror("floor_timing copy");
        return 1;
    }
    const std::vector<Entry> top = List(from);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto worker = [&] {
        const auto block = std::make_unique<char[]>(kCopyBlock);
        for (std::size_t i = next++; i < top.size(); i = next++) {
            const Entry& entry = top[i];
            if (!entry.folder) {
                if (!CopyOne(from, to, entry.name.c_str(), block.get())) {
                    failed = true;
                }
                continue;
            }
            ::mkdirat(to, entry.name.c_str(), 0755);
            const int in = ::openat(from, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int out = ::openat(to, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (in < 0 || out < 0) {
                failed = true;
            } else {
                for (const Entry& file : List(in)) {
                    if (!CopyOne(in, out, file.name.c_str(), block.get())) {
                        failed = true;
                    }
                }
            }
            if (in >= 0) {
                ::close(in);
            }
            if (out >= 0) {
                ::close(out);
            }
        }
    };
    std::thread second(worker);
    worker();
    second.join();
    if (failed) {
        std::fprintf(stderr, "floor_timing copy: a file was not copied\n");
        return 1;
    }
    return 0;
}

// The extended attribute of name in folder, read from the folder as the
// program's scan reads it (the *at form where the kernel has it).
void ReadAttribute(int folder, const char* name) {
    char value[256];
    struct {
        std::uint64_t value;
        std::uint32_t size;
        std::uint32_t flags;
    } arguments{reinterpret_cast<std::uintptr_t>(value), sizeof value, 0};
    if (::syscall(SYS_getxattrat, folder, name, AT_SYMLINK_NOFOLLOW, kAttributeName, &arguments,
                  sizeof arguments) >= 0 ||
        errno != ENOSYS) {
        return;
    }
    char path[64 + 4096];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d/%s", folder, name);
    ::lgetxattr(path, kAttributeName, value, sizeof value);
}

std::size_t Scan(int folder, bool attributes) {
    std::size_t entries = 0;
    for (const Entry& entry : List(folder)) {
        struct statx st;
        if (::statx(folder, entry.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                    STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
            continue;
        }
        ++entries;
        if (attributes) {
            ReadAttribute(folder, entry.name.c_str());
        }
        if (S_ISDIR(st.stx_mode)) {
            const int child = ::openat(folder, entry.name.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                entries += Scan(child, attributes);
                ::close(child);
            }
        }
    }
    return entries;
}

int ScanBoth(bool attributes, const char* first, const char* second) {
    std::size_t counts[2] = {0, 0};
    auto scanOne = [&](const char* root, std::size_t& count) {
        const int folder = ::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            count = Scan(folder, attributes);
            ::close(folder);
        }
    };
    std::thread other([&] { scanOne(second, counts[1]); });
    scanOne(first, counts[0]);
    other.join();
    if (counts[0] == 0 || counts[1] == 0) {
        std::fprintf(stderr, "floor_timing scan: a tree was empty or could not be read\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "copy") {
        return Copy(argv[2], argv[3]);
    }
    if (args.size() == 3 && args[0] == "scan") {
        return ScanBoth(false, argv[2], argv[3]);
    }
    if (args.size() == 4 && args[0] == "scan" && args[1] == "--attributes") {
        return ScanBoth(true, argv[3], argv[4]);
    }
    std::fprintf(stderr, "usage: floor_timing copy SOURCE TARGET\n"
                         "       floor_timing scan [--attributes] FIRST SECOND\n");
    return 2;
}
