#include "tools/drive_test.h"

#include "fs/error_message.h"
#include "log/printable_text.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/volume.h"
#include "tools/drive_test_texts.h"

#include <algorithm>
#include <cstdio>

using platform::FileTime;

namespace {

constexpr std::uint32_t kMaximumProbes = 2000;

bool IsWindowsFileSystem(const std::u16string& name, std::uint32_t flags) {
    return (name == u"NTFS" && (flags & platform::kFsSupportsReparsePoints) != 0) ||
           name == u"FAT16" || name == u"FAT32" || name == u"exFAT";
}

// The root of the volume that holds path, ending with a backslash. On this
// host one drive letter may span several file systems, so the volume's own
// mount point is the root, not the drive's.
std::u16string VolumeRootFor(std::u16string_view path) {
    std::u16string root;
    if (platform::GetVolumeMountPoint(path, root) != platform::kErrorSuccess || root.empty()) {
        root = std::u16string(path);
    }
    if (root.back() != u'\\') {
        root += u'\\';
    }
    return root;
}

// The scratch file is made new, or else opened as it is when it is a file
// already there; a link in its place is never followed (it would carry the
// test's writes of times to whatever file it names), nor is anything else
// than a plain file opened.
platform::ErrorCode OpenScratchFile(const std::u16string& path, platform::File& scratch) {
    platform::ErrorCode error =
        scratch.Open(path, platform::Access::ReadWrite, platform::Disposition::CreateNew,
                     platform::kFlagNoBuffering | platform::kFlagsOwnFile);
    if (error == platform::kErrorFileExists || error == platform::kErrorAlreadyExists) {
        error = scratch.Open(path, platform::Access::ReadWrite, platform::Disposition::OpenExisting,
                             platform::kFlagNoBuffering | platform::kFlagsOwnFile);
    }
    return error;
}

} // namespace

bvGranularityAndRoundingFinder::bvGranularityAndRoundingFinder(std::int64_t initialStep)
    : step_(initialStep > 0 ? initialStep : 1000) {}

bool bvGranularityAndRoundingFinder::Probe(FileTime& time) {
    if (state_ == Finished) {
        return true;
    }
    if (++probes_ > kMaximumProbes) {
        granularity_ = rounding_ = 0;
        state_ = Finished;
        return true;
    }
    if (step_ == 0) {
        // The last write was at the smallest offset that is stored later.
        granularity_ = time - base_;
        rounding_ = time - base_ - laterOffset_;
        state_ = Finished;
        return true;
    }
    if (state_ == Start) {
        base_ = time;
        state_ = Halving;
    } else {
        // Every answer narrows the gap between the largest offset still
        // stored as the base and the smallest offset stored later.
        const std::int64_t written = offset_ + step_;
        if (time > base_) {
            laterOffset_ = laterOffset_ < 0 ? written : std::min(laterOffset_, written);
            state_ = Halving;
        } else {
            offset_ = written;
            if (state_ == Growing) {
                step_ *= 2;
            }
        }
        if (state_ == Halving) {
            if (laterOffset_ < 0) {
                state_ = Growing; // nothing later seen yet: keep growing
            } else if (laterOffset_ - offset_ <= 1) {
                step_ = 0; // pinned down: read the later time once more
                time = base_ + laterOffset_;
                return false;
            } else {
                step_ = (laterOffset_ - offset_) / 2;
            }
        }
    }
    time = base_ + offset_ + step_;
    return false;
}

platform::ErrorCode TestDrive(std::u16string_view path, std::int64_t& granularity,
                              std::int64_t& rounding, std::u16string& report) {
    granularity = rounding = 0;
    report.clear();
    const std::u16string root = VolumeRootFor(path);
    platform::VolumeInformation volume;
    if (const platform::ErrorCode error = platform::GetVolumeInformation(root, volume)) {
        report = platform::Sprintf(kDriveTestVolumeError,
                                   {root, static_cast<int>(error), bvErrorMessage(error).String()});
        return error;
    }
    report += platform::Sprintf(kDriveTestLocation, {root});
    report += platform::Sprintf(IsWindowsFileSystem(volume.fileSystemName, volume.flags)
                                    ? kDriveTestWindowsFileSystem
                                    : kDriveTestOtherFileSystem,
                                {volume.fileSystemName});
    report += platform::Sprintf(kDriveTestFlags, {volume.flags});

    std::u16string scratchPath = root + kDriveTestScratchName;
    platform::File scratch;
    platform::ErrorCode error = OpenScratchFile(scratchPath, scratch);
    if (error == platform::kErrorAccessDenied || error == platform::kErrorWriteProtect) {
        // The root of a mounted volume often belongs to the superuser; the
        // folder asked about lies on the same volume and may be writable.
        std::u16string folder(path);
        while (!folder.empty() && folder.back() == u'\\') {
            folder.pop_back();
        }
        const std::u16string fallback = folder + u"\\" + kDriveTestScratchName;
        platform::File other;
        if (!folder.empty() && fallback != scratchPath &&
            OpenScratchFile(fallback, other) == platform::kErrorSuccess) {
            scratch = std::move(other);
            scratchPath = fallback;
            error = platform::kErrorSuccess;
        }
    }
    if (error != platform::kErrorSuccess) {
        report += platform::Sprintf(kDriveTestCantWrite, {scratchPath, static_cast<int>(error),
                                                          bvErrorMessage(error).String()});
        return error;
    }

    bvGranularityAndRoundingFinder finder(1000);
    FileTime time = platform::CurrentFileTime();
    for (;;) {
        FileTime readBack = 0;
        if (scratch.SetTimes(nullptr, nullptr, &time) != platform::kErrorSuccess ||
            scratch.GetTimes(nullptr, nullptr, &readBack) != platform::kErrorSuccess) {
            break; // reported below as a search that found nothing
        }
        time = readBack;
        if (finder.Probe(time)) {
            granularity = finder.Granularity();
            rounding = finder.Rounding();
            break;
        }
    }
    if (granularity != 0) {
        report += platform::Sprintf(kDriveTestGranularity,
                                    {static_cast<double>(granularity) / 10000000.0,
                                     static_cast<int>(static_cast<std::int32_t>(granularity))});
        report += platform::Sprintf(kDriveTestRounding,
                                    {static_cast<double>(rounding) / 10000000.0,
                                     static_cast<int>(static_cast<std::int32_t>(rounding))});
    } else {
        report += platform::Sprintf(kDriveTestFailed, {scratchPath});
    }
    report += kDriveTestFlagsHeading;
    for (const bvDriveTestFlagText& flag : kDriveTestFlagTexts) {
        if ((volume.flags & flag.flag) != 0) {
            report += flag.text;
        }
    }
    scratch.Close();
    platform::DeleteFile(scratchPath);
    return platform::kErrorSuccess;
}

int DriveTestCommand(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1 || arguments[0].empty()) {
        std::fprintf(stderr, "Usage: brevanolith --drive-test PATH\n");
        return 2;
    }
    std::u16string path = platform::AcceptTypedPath(platform::HostToText(arguments[0]));
    const bool programPath = (path.size() >= 2 && path[1] == u':') ||
                             (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\');
    if (!programPath) {
        path = platform::FromHostPath(arguments[0]); // relative to the current folder
    }
    std::int64_t granularity = 0;
    std::int64_t rounding = 0;
    std::u16string report;
    const platform::ErrorCode error = TestDrive(path, granularity, rounding, report);
    // The report names the volume's mount point, which anybody who made it
    // could have named to steer the terminal.
    std::fputs(PrintableText(report, bvxLineBreaks::Kept).c_str(), stdout);
    if (!report.empty() && report.back() != u'\n') {
        std::fputc('\n', stdout);
    }
    return error == platform::kErrorSuccess && granularity != 0 ? 0 : 1;
}
