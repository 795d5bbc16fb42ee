// The log reader on any bytes: it must end every file without crashing,
// hanging or reading out of bounds. The same input also goes through the
// block decoder directly and through a compress-and-expand round trip.
#include "log/compressor.h"
#include "log/log_file.h"
#include "platform/drives.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The file each input is written to, removed when the fuzzer exits so that
// runs leave nothing behind in the temporary folder.
class FuzzFileOwner {
public:
    FuzzFileOwner() {
        std::random_device device;
        path_ = std::filesystem::temp_directory_path() /
                ("bv-log-fuzz-" + std::to_string(device()) + ".bul");
    }
    FuzzFileOwner(const FuzzFileOwner&) = delete;
    FuzzFileOwner& operator=(const FuzzFileOwner&) = delete;
    ~FuzzFileOwner() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

const std::filesystem::path& FuzzFile() {
    static const FuzzFileOwner owner;
    return owner.Path();
}

void ReadWholeLog(const std::vector<std::uint8_t>& file) {
    {
        std::ofstream out(FuzzFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }
    static const std::u16string path = platform::FromHostPath(FuzzFile().string());
    bvxLogFile log;
    if (log.OpenForReading(path) != 0) {
        return;
    }
    bvxLogEntry entry;
    // Every call consumes at least one block or ends, so this bound is only
    // a guard for the fuzzer's sake.
    const std::size_t limit = file.size() * 2 + 16;
    for (std::size_t calls = 0; calls < limit; ++calls) {
        if (log.ReadNext(entry) == platform::kErrorHandleEof) {
            return;
        }
    }
    std::abort(); // the reader did not reach the end
}

void CheckRoundTrip(const std::uint8_t* data, std::size_t size) {
    bvxCompressor compressor;
    const int count = static_cast<int>(size > 9000 ? 9000 : size);
    if (compressor.Add(data, count) != 0) {
        return;
    }
    std::vector<std::uint8_t> out(count + 1024);
    int produced = 0;
    if (bvxCompressor::Expand(out.data(), static_cast<int>(out.size()), produced,
                              compressor.Output(), compressor.OutputSize()) != 0 ||
        produced != count || std::memcmp(out.data(), data, count) != 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The raw bytes as a file, or (more often) a valid header with the
    // input's count and end offset followed by the input as blocks.
    std::vector<std::uint8_t> file;
    if (data[0] & 1) {
        file.assign(data + 1, data + size);
    } else {
        file.assign(256, 0);
        const char16_t magic[] = u"BrevanolithLog";
        for (int i = 0; i < 14; ++i) {
            file[2 * i] = static_cast<std::uint8_t>(magic[i]);
        }
        file[28] = 0x01;
        file[29] = 0x05;
        std::memcpy(&file[30], data + 1, size - 1 < 12 ? size - 1 : 12);
        if (size > 13) {
            file.insert(file.end(), data + 13, data + size);
        }
    }
    ReadWholeLog(file);

    std::vector<std::uint8_t> area(1 + data[0] * 64);
    int produced = 0;
    bvxCompressor::Expand(area.data(), static_cast<int>(area.size()), produced, data + 1,
                          static_cast<int>(size - 1));
    CheckRoundTrip(data, size);
    return 0;
}
