/*
 * Connects to the computer or share named by a UNC path and lists a computer's shares.
 * ConnectResource reduces the path to \\server or \\server\share and first tries without
 * credentials inside a retry loop. A refusal that wants credentials moves to
 * ConnectWithCredentials, which asks through the tree's hook and tries the typed name and
 * password. Failures listed in EndsAtOnce are reported as a notice and end the attempt. All
 * reports go to the tree's error hook under the logging-in action. bvNetShareEnum holds the share
 * list that Start fetches and walks it with a 1-based position.
 */
#include "fs/network_resources.h"

#include "fs/directory.h"
#include "fs/directory_texts.h"
#include "fs/retry.h"

#include <optional>

using platform::ErrorCode;

namespace {

constexpr std::uint32_t kSeverityNotice = 1;
constexpr std::uint32_t kSeverityRetry = 18; // Retry and Cancel

// Access denied, logon failure and the two numeric codes are the refusals that lead to asking for
// a user name and password.
bool AsksForCredentials(ErrorCode code) {
    return code == platform::kErrorAccessDenied || code == platform::kErrorLogonFailure ||
           code == 2202 || code == 1225;
}

// These failures are reported once as a notice and settle the result without any retry question.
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

// As the system's credential prompt does: ask for a user name and password,
// try them, and ask again while the user wants to retry. refused: the
// failure that asked for them.
template <typename Connect, typename Report>
ErrorCode ConnectWithCredentials(ErrorCode refused, int kind, const std::u16string& resource,
                                 const Connect& connect, bvxDirectory& tree, const Report& report) {
    // last holds the latest failure, so each retry question and the final result refer to the most
    // recent try, not the first refusal.
    ErrorCode last = refused;
    std::optional<ErrorCode> settled;
    const ErrorCode code = RetryWhileAsked(
        [&] {
            // userName is handed to the hook holding the resource name.
            platform::NetCredentials typed;
            typed.userName = resource;
            const int answer = tree.AskCredentials(kind, typed.userName, typed.password);
            if (answer < 0) {
                // Nobody can be asked (an unattended run): the refusal
                // itself is what the run reports.
                report(kSeverityNotice, last);
                settled = last;
            } else if (answer == 0) {
                settled = platform::kErrorCancelled;
            } else if ((last = connect(&typed)) == platform::kErrorCancelled) {
                settled = last;
            }
            return settled.value_or(last);
        },
        [&](ErrorCode failed) { return settled ? 0 : report(kSeverityRetry, failed); });
    if (code == platform::kErrorSuccess) {
        return code;
    }
    // If the loop ends unsettled, a credentials refusal is returned as it is; any other failure
    // whose retry was declined counts as cancelled.
    return settled.value_or(AsksForCredentials(code) ? code : platform::kErrorCancelled);
}

} // namespace

bool SplitResourcePath(std::u16string_view path, std::u16string& server, std::u16string& share) {
    server.clear();
    share.clear();
    // The path must begin with two backslashes and have at least one more character.
    if (path.size() < 3 || path[0] != u'\\' || path[1] != u'\\') {
        return false;
    }
    std::u16string_view rest = path.substr(2);
    // "\\?\UNC\srv\share" is split like "\\srv\share".
    if (rest.starts_with(u"?\\UNC\\")) {
        rest.remove_prefix(6);
    }
    const std::size_t serverEnd = rest.find(u'\\');
    // With no further backslash, the whole rest is the server and the share stays empty ("\\srv"
    // gives "srv", ""). A path like "\\\x" gives an empty server and returns false.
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
    // Deeper folders of path are dropped: "\\srv\share\a\b" connects "\\srv\share".
    const std::u16string resource =
        u"\\\\" + server + (share.empty() ? std::u16string() : u"\\" + share);
    const auto connect = [&](const platform::NetCredentials* credentials) {
        return share.empty() ? platform::ConnectComputer(server, credentials)
                             : platform::ConnectShare(server, share, credentials);
    };
    const auto report = [&](std::uint32_t severity, ErrorCode code) {
        return tree.ReportError(severity, code, kActionLoggingInToNetwork, resource);
    };
    // What a try that ends the tries without a question ends them with.
    std::optional<ErrorCode> settled;
    const ErrorCode code = RetryWhileAsked(
        [&] {
            // A null credentials pointer tries the current user's own credentials.
            const ErrorCode failed = connect(nullptr);
            if (failed != platform::kErrorSuccess && AsksForCredentials(failed)) {
                // settled carries the credentials outcome, success included, past a loop whose try
                // still returns the first refusal. The final line then turns that success into the
                // result.
                settled = ConnectWithCredentials(failed, static_cast<int>(kind), resource, connect,
                                                 tree, report);
            } else if (failed != platform::kErrorSuccess && EndsAtOnce(failed)) {
                report(kSeverityNotice, failed);
                settled = failed;
            }
            return failed;
        },
        [&](ErrorCode failed) { return settled ? 0 : report(kSeverityRetry, failed); });
    // An unsettled failure means the user declined a retry, so it is returned as cancelled.
    return code == platform::kErrorSuccess ? code : settled.value_or(platform::kErrorCancelled);
}

ErrorCode bvNetShareEnum::Start(std::u16string_view computer) {
    // The position is 1-based: the accessors read shares_[position_ - 1], so they are valid only
    // after Next has returned true.
    position_ = 0;
    return platform::EnumerateShares(computer, shares_);
}

bool bvNetShareEnum::Next() {
    // At the end the position stays put, so the last share stays readable after Next returns
    // false.
    if (position_ >= shares_.size()) {
        return false;
    }
    ++position_;
    return true;
}
