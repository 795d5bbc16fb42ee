#include "fs/network_resources.h"

#include "fs/directory.h"
#include "fs/directory_texts.h"

using platform::ErrorCode;

namespace {

constexpr std::uint32_t kSeverityNotice = 1;
constexpr std::uint32_t kSeverityRetry = 18; // Retry and Cancel

bool AsksForCredentials(ErrorCode code) {
    return code == platform::kErrorAccessDenied || code == platform::kErrorLogonFailure ||
           code == 2202 || code == 1225;
}

bool EndsAtOnce(ErrorCode code) {
    switch (code) {
    case platform::kErrorNoNetwork:
    case platform::kErrorCancelled:
    case platform::kErrorCannotMake: // no private folder for a mount here
    case platform::kErrorBadDevice:
    case platform::kErrorInvalidPassword:
    case platform::kErrorInvalidParameter:
    case 487:
    case platform::kErrorBadNetpath:
    case 66:
    case platform::kErrorBadNetName:
    case 1203:
    case 1204:
    case 1205:
    case 1206:
    case 1208:
        return true;
    default:
        return false;
    }
}

} // namespace

bool SplitResourcePath(std::u16string_view path, std::u16string& server, std::u16string& share) {
    server.clear();
    share.clear();
    if (path.size() < 3 || path[0] != u'\\' || path[1] != u'\\') {
        return false;
    }
    std::u16string_view rest = path.substr(2);
    if (rest.starts_with(u"?\\UNC\\")) {
        rest.remove_prefix(6);
    }
    const std::size_t serverEnd = rest.find(u'\\');
    server = rest.substr(0, serverEnd);
    if (serverEnd != std::u16string_view::npos) {
        rest.remove_prefix(serverEnd + 1);
        share = rest.substr(0, rest.find(u'\\'));
    }
    return !server.empty();
}

ErrorCode ConnectResource(bvxDirectory& tree, std::u16string_view path, bvxResourceKind kind) {
    std::u16string server;
    std::u16string share;
    if (!SplitResourcePath(path, server, share)) {
        return platform::kErrorInvalidParameter;
    }
    const std::u16string resource =
        u"\\\\" + server + (share.empty() ? std::u16string() : u"\\" + share);
    auto connect = [&](const platform::NetCredentials* credentials) {
        return share.empty() ? platform::ConnectComputer(server, credentials)
                             : platform::ConnectShare(server, share, credentials);
    };
    for (;;) {
        ErrorCode code = connect(nullptr);
        if (code == platform::kErrorSuccess) {
            return code;
        }
        if (AsksForCredentials(code)) {
            // As the system's credential prompt does: ask, try, and ask again
            // while the user wants to retry.
            for (;;) {
                platform::NetCredentials typed;
                typed.userName = resource;
                const int answer =
                    tree.AskCredentials(static_cast<int>(kind), typed.userName, typed.password);
                if (answer < 0) {
                    // Nobody can be asked (an unattended run): the refusal
                    // itself is what the run reports.
                    tree.ReportError(kSeverityNotice, code, kActionLoggingInToNetwork, resource);
                    return code;
                }
                if (answer == 0) {
                    return platform::kErrorCancelled;
                }
                code = connect(&typed);
                if (code == platform::kErrorSuccess) {
                    return code;
                }
                if (code == platform::kErrorCancelled) {
                    return code;
                }
                if (tree.ReportError(kSeverityRetry, code, kActionLoggingInToNetwork, resource) !=
                    bvxDirectory::kAnswerRetry) {
                    return AsksForCredentials(code) ? code : platform::kErrorCancelled;
                }
            }
        }
        if (EndsAtOnce(code)) {
            tree.ReportError(kSeverityNotice, code, kActionLoggingInToNetwork, resource);
            return code;
        }
        if (tree.ReportError(kSeverityRetry, code, kActionLoggingInToNetwork, resource) !=
            bvxDirectory::kAnswerRetry) {
            return platform::kErrorCancelled;
        }
    }
}

ErrorCode bvNetShareEnum::Start(std::u16string_view computer) {
    position_ = 0;
    return platform::EnumerateShares(computer, shares_);
}

bool bvNetShareEnum::Next() {
    if (position_ >= shares_.size()) {
        return false;
    }
    ++position_;
    return true;
}
