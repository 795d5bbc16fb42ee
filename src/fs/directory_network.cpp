// The network branch of the trees and the volumes behind the entries.
#include "fs/directory.h"
#include "fs/directory_record.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/text.h"

#include <algorithm>

using platform::ErrorCode;

// Until the network enumeration lists groups and computers, the network root
// shows the computers whose shares are reachable here, and a computer its
// shares; both come from the host's share mapping.
ErrorCode bvxDirectory::ListNetwork(bvxDirectoryEntry& cursor, std::uint32_t) {
    const std::uint16_t flags = cursor.Flags();
    const std::vector<platform::ShareMapping> shares = platform::ListShares();
    if (flags & bvxEntryFlag::Network) {
        for (const platform::ShareMapping& share : shares) {
            InsertChild(&cursor, u"\\\\" + share.server, kAddAlias, platform::kAttrDirectory);
        }
    } else if (flags & bvxEntryFlag::Computer) {
        const std::u16string_view computer = cursor.Name().substr(2);
        for (const platform::ShareMapping& share : shares) {
            if (platform::EqualsNoCase(share.server, computer)) {
                bvxDirectoryEntry child =
                    InsertChild(&cursor, share.share, kAddAlias, platform::kAttrDirectory);
                child.AddFlags(bvxEntryFlag::Present);
            }
        }
    }
    cursor.AddFlags(bvxEntryFlag::Listed | bvxEntryFlag::NoChildTypes);
    return 0;
}
