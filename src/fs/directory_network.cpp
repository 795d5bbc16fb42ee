// The network branch of the trees: workgroups under the network root,
// computers under their workgroup, shares under their computer.
#include "fs/directory.h"
#include "fs/directory_record.h"
#include "fs/directory_texts.h"
#include "fs/network_resources.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/network/network.h"
#include "platform/text.h"

#include <algorithm>

using platform::ErrorCode;

namespace {

constexpr std::uint32_t kSeverityRetry = 18;

// Names of groups and computers as the network shows them: lower case with a
// capital first letter.
std::u16string DisplayName(std::u16string_view name) {
    std::u16string shown = platform::ToLower(name);
    if (!shown.empty()) {
        shown[0] = platform::ToUpper(shown[0]);
    }
    return shown;
}

} // namespace

ErrorCode bvxDirectory::ListNetwork(bvxDirectoryEntry& cursor, std::uint32_t) {
    const std::uint16_t flags = cursor.Flags();
    ErrorCode code = 0;
    if (flags & bvxEntryFlag::Share) {
        // Reading a share connects it first.
        code = ConnectResource(*this, cursor.Path(), bvxResourceKind::Share);
        if (code == 0) {
            cursor.RemoveFlags(bvxEntryFlag::Unavailable);
            return ListDiskFolder(cursor);
        }
    } else if (flags & bvxEntryFlag::Network) {
        ListWorkgroups(cursor);
    } else if (flags & bvxEntryFlag::NetworkGroup) {
        code = ListComputers(cursor);
    } else if (flags & bvxEntryFlag::Computer) {
        code = ListComputerShares(cursor);
    }
    if (code != 0) {
        // A place that cannot be reached is not asked again.
        cursor.AddFlags(bvxEntryFlag::Unavailable);
        lastError_ = code;
        return code;
    }
    cursor.AddFlags(bvxEntryFlag::Listed | bvxEntryFlag::NoChildTypes);
    return 0;
}

void bvxDirectory::ListWorkgroups(bvxDirectoryEntry& cursor) {
    std::vector<std::u16string> groups;
    platform::EnumerateWorkgroups(groups);
    if (groups.empty()) {
        groups.push_back(platform::LocalWorkgroup());
    }
    for (const std::u16string& group : groups) {
        InsertChild(&cursor, DisplayName(group), kAddAlias, platform::kAttrDirectory, {},
                    bvxEntryFlag::NetworkGroup);
    }
    // The computers whose shares are mounted here stay reachable even
    // when no workgroup lists them.
    for (const platform::ShareMapping& share : platform::ListShares()) {
        InsertChild(&cursor, u"\\\\" + share.server, kAddAlias, platform::kAttrDirectory);
    }
}

ErrorCode bvxDirectory::ListComputers(bvxDirectoryEntry& cursor) {
    std::vector<std::u16string> computers;
    const ErrorCode code = RetryWhileAsked(
        [&] { return platform::EnumerateComputers(cursor.Name(), computers); },
        [&](ErrorCode failed) {
            return ReportError(kSeverityRetry, failed, kActionOpeningNetworkDevices, cursor.Path());
        });
    if (code != 0) {
        return code;
    }
    for (const std::u16string& computer : computers) {
        InsertChild(&cursor, u"\\\\" + DisplayName(computer), kAddAlias, platform::kAttrDirectory);
    }
    return 0;
}

ErrorCode bvxDirectory::ListComputerShares(bvxDirectoryEntry& cursor) {
    const std::u16string computerPath(cursor.Name());
    const std::u16string_view computer = std::u16string_view(computerPath).substr(2);
    // The shares mounted here are listed without asking the network.
    std::vector<std::u16string> listed;
    for (const platform::ShareMapping& share : platform::ListShares()) {
        if (platform::EqualsNoCase(share.server, computer)) {
            bvxDirectoryEntry child =
                InsertChild(&cursor, share.share, kAddAlias, platform::kAttrDirectory);
            child.AddFlags(bvxEntryFlag::Present);
            listed.push_back(share.share);
        }
    }
    bvNetShareEnum shares;
    ErrorCode code = 0;
    if (listed.empty()) {
        code = ConnectResource(*this, computerPath, bvxResourceKind::Server);
        if (code == 0) {
            code =
                RetryWhileAsked([&] { return shares.Start(computer); },
                                [&](ErrorCode failed) {
                                    return ReportError(kSeverityRetry, failed,
                                                       kActionOpeningNetworkDevices, computerPath);
                                });
        }
        if (code != 0) {
            return code;
        }
    } else {
        // The network adds the shares that are not mounted. A computer
        // reached only through its mounts (NFS, SSH) has no list to add,
        // and is no failure; one that wants a log-in for its list asks.
        code = shares.Start(computer);
        if (code == platform::kErrorAccessDenied || code == platform::kErrorLogonFailure) {
            code = ConnectResource(*this, computerPath, bvxResourceKind::Server);
            if (code == 0) {
                code = shares.Start(computer);
            }
        }
    }
    while (code == 0 && shares.Next()) {
        // Printers, devices and the IPC share hold no files.
        if ((shares.Type() & 0xFF) != platform::kShareTypeDisk ||
            std::any_of(listed.begin(), listed.end(), [&](const std::u16string& name) {
                return platform::EqualsNoCase(name, shares.Name());
            })) {
            continue;
        }
        bvxDirectoryEntry child =
            InsertChild(&cursor, shares.Name(), kAddAlias, platform::kAttrDirectory);
        // A share that is not mounted yet is no unavailable one: it is
        // connected when it is read.
        child.RemoveFlags(bvxEntryFlag::Unavailable);
        child.AddFlags(bvxEntryFlag::Present);
    }
    return 0;
}
