/*
 * Decides whether a host path can be trusted by walking it one entry at a time, the way the system
 * resolves it, and splicing each symbolic link's target into a queue of names still to visit.
 * Every entry passed through must belong to this user or root and, unless it is a sticky folder,
 * be writable by nobody else. The last entry is then held to the rule the caller chose. Any
 * failure fills the OwnershipProblem with the kind, the entry, and its owner and mode, which
 * OwnershipProblemText turns into a sentence. PrivateRuntimeFolder uses the same check to find or
 * make a 0700 folder.
 */
#include "platform/own_folders.h"

#include "platform/drives.h"
#include "platform/format.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Counted over the whole walk, not per chain, so a path whose links lead on to further links
// spends one shared budget.
constexpr int kMaximumLinks = 40; // as the kernel's own limit

// The effective user is the one the process acts as, so a folder of the invoking user does not
// pass when the process runs as someone else; uid 0 is root.
bool IsTrustedOwner(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

// Whether the group holds nobody but the owner: the owner's primary group
// with no other member, as user private groups are.
bool GroupIsOwnersAlone(uid_t owner, gid_t groupId) {
    std::vector<char> buffer(16384);
    passwd user{};
    passwd* foundUser = nullptr;
    // A user whose primary group is a different group fails here, since only the owner's own
    // primary group can count as private.
    if (::getpwuid_r(owner, &user, buffer.data(), buffer.size(), &foundUser) != 0 ||
        foundUser == nullptr || user.pw_gid != groupId) {
        return false;
    }
    const std::string ownerName = user.pw_name;
    struct group entry {};
    struct group* foundGroup = nullptr;
    if (::getgrgid_r(groupId, &entry, buffer.data(), buffer.size(), &foundGroup) != 0 ||
        foundGroup == nullptr) {
        return false;
    }
    // An empty member list passes; any listed member other than the owner fails.
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (ownerName != *member) {
            return false;
        }
    }
    return true;
}

// Whether users other than the owner may change the entry's contents (a
// folder's names, a file's data). With an access list the group bits are its
// mask: any named user or group may then hold the write.
bool WritableByOthers(const std::string& path, const struct stat& st) {
    // Others' write bit decides at once, whatever the group is.
    if ((st.st_mode & S_IWOTH) != 0) {
        return true;
    }
    if ((st.st_mode & S_IWGRP) == 0) {
        return false;
    }
    // lgetxattr with a null buffer returns the size of the attribute, so a positive result means
    // an access list exists. An error, such as no attribute, counts as no list.
    const bool accessList = ::lgetxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
    return accessList || !GroupIsOwnersAlone(st.st_uid, st.st_gid);
}

ErrorCode Fail(OwnershipProblem& problem, OwnershipProblem::Kind kind, const std::string& path,
               const struct stat& st) {
    problem.kind = kind;
    problem.path = path;
    problem.owner = static_cast<std::uint32_t>(st.st_uid);
    // Only the permission, setuid, setgid and sticky bits are kept; the file type bits are
    // dropped, so the text can print it as four octal digits.
    problem.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    // Every ownership refusal comes back as access denied; the problem's kind tells the cases
    // apart.
    return kErrorAccessDenied;
}

ErrorCode FailUnusable(OwnershipProblem& problem, const std::string& path, int error,
                       ErrnoContext context) {
    problem.kind = OwnershipProblem::Kind::Unusable;
    problem.path = path;
    problem.error = TranslateErrno(error, context);
    return problem.error;
}

// A folder on the way: nobody else may rename what lies in it, unless the
// folder is sticky (then only an entry's owner may).
ErrorCode CheckFolderOnTheWay(const std::string& path, const struct stat& st,
                              OwnershipProblem& problem) {
    if (!S_ISDIR(st.st_mode)) {
        return Fail(problem, OwnershipProblem::Kind::NotAFolder, path, st);
    }
    // A sticky folder is let through even when others may write to it, because there only an
    // entry's owner may rename it.
    if ((st.st_mode & S_ISVTX) == 0 && WritableByOthers(path, st)) {
        return Fail(problem, OwnershipProblem::Kind::WritableByOthers, path, st);
    }
    return kErrorSuccess;
}

ErrorCode CheckLastEntry(const std::string& path, const struct stat& st, OwnPathRule rule,
                         OwnershipProblem& problem) {
    // UserFolder and PrivateFolder both need a folder; only TrustedFile needs a regular file.
    const bool folder = rule != OwnPathRule::TrustedFile;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        return Fail(problem,
                    folder ? OwnershipProblem::Kind::NotAFolder : OwnershipProblem::Kind::NotAFile,
                    path, st);
    }
    // Folders must belong to this user exactly; a trusted file may also belong to root.
    if (folder ? st.st_uid != ::geteuid() : !IsTrustedOwner(st.st_uid)) {
        return Fail(problem, OwnershipProblem::Kind::OtherOwner, path, st);
    }
    // Any group or other bit fails. For example, 0750 masked with 077 leaves 050, so the folder is
    // not private.
    if (rule == OwnPathRule::PrivateFolder && (st.st_mode & 077) != 0) {
        return Fail(problem, OwnershipProblem::Kind::NotPrivate, path, st);
    }
    if (WritableByOthers(path, st)) {
        return Fail(problem, OwnershipProblem::Kind::WritableByOthers, path, st);
    }
    return kErrorSuccess;
}

// Splits on '/' and drops empty pieces, so "/a//b/" yields "a" and "b". The pieces go to the front
// of the queue, so a link's target is walked before whatever followed the link.
void PushComponents(std::string_view path, std::deque<std::string>& pending) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            components.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    pending.insert(pending.begin(), components.begin(), components.end());
}

// "/a/b" gives "/a", while both "/a" and "/" give "/", so ".." at the root stays at the root.
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

ErrorCode MakePrivateFolder(const std::string& path, std::string& hostFolder,
                            OwnershipProblem& problem) {
    // An existing folder is accepted here only because the check that follows refuses one that
    // another user made or can change.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return FailUnusable(problem, path, errno, ErrnoContext::Folder);
    }
    // The folder is checked even when it was just made, since the folders above it may still fail.
    if (const ErrorCode error = CheckOwnPath(path, OwnPathRule::PrivateFolder, problem)) {
        return error;
    }
    // hostFolder is set only on success, so callers see it empty after any failure.
    hostFolder = path;
    return kErrorSuccess;
}

} // namespace

std::u16string OwnershipProblemText(const OwnershipProblem& problem) {
    const std::u16string path = u"\"" + HostToText(problem.path) + u"\"";
    switch (problem.kind) {
    case OwnershipProblem::Kind::None:
        return {};
    case OwnershipProblem::Kind::OtherOwner:
        return Sprintf(u"%s belongs to another user (uid %u).", {path, problem.owner});
    case OwnershipProblem::Kind::WritableByOthers:
        return Sprintf(u"%s can be changed by users other than its owner (mode %04o).",
                       {path, problem.mode});
    case OwnershipProblem::Kind::NotPrivate:
        return Sprintf(u"%s is open to other users (mode %04o, where 0700 is needed).",
                       {path, problem.mode});
    case OwnershipProblem::Kind::NotAFolder:
        return path + u" is not a folder.";
    case OwnershipProblem::Kind::NotAFile:
        return path + u" is not a file.";
    case OwnershipProblem::Kind::Unusable: {
        // System error texts can end in a line break, which would otherwise end up inside the
        // sentence.
        std::u16string reason = SystemErrorText(problem.error);
        while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r')) {
            reason.pop_back();
        }
        return Sprintf(u"%s cannot be used (%u): %s", {path, problem.error, reason});
    }
    }
    return {};
}

ErrorCode CheckOwnPath(std::string_view hostPath, OwnPathRule rule, OwnershipProblem& problem) {
    // Cleared first, so on success the problem always reads Kind::None.
    problem = {};
    if (hostPath.empty() || hostPath[0] != '/') {
        return kErrorInvalidParameter;
    }
    // The path is walked as the system resolves it, one entry at a time, so
    // that the folders a link leads through are looked at too.
    std::deque<std::string> pending;
    PushComponents(hostPath, pending);
    std::string current = "/";
    struct stat st {};
    // The root is looked at before anything else because every path passes through it.
    if (::lstat("/", &st) != 0) {
        return FailUnusable(problem, "/", errno, ErrnoContext::Folder);
    }
    // A path of only slashes, such as "/", names the root itself, so the root takes the last-entry
    // rule instead of the folder-on-the-way rule.
    if (pending.empty()) {
        return CheckLastEntry(current, st, rule, problem);
    }
    if (!IsTrustedOwner(st.st_uid)) {
        return Fail(problem, OwnershipProblem::Kind::OtherOwner, current, st);
    }
    if (const ErrorCode error = CheckFolderOnTheWay(current, st, problem)) {
        return error;
    }
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            // The parent was either checked on the way down or is the root. Nothing new is looked
            // at.
            current = ParentOf(current); // looked at already
            continue;
        }
        // Avoids a doubled slash when the current folder is the root.
        const std::string next = (current == "/" ? "" : current) + "/" + name;
        if (::lstat(next.c_str(), &st) != 0) {
            // The last entry of a TrustedFile walk is reported as a file; everything else is
            // reported as a folder.
            return FailUnusable(problem, next, errno,
                                pending.empty() && rule == OwnPathRule::TrustedFile
                                    ? ErrnoContext::File
                                    : ErrnoContext::Folder);
        }
        // The link itself must also belong to this user or root. Otherwise its owner could point
        // it elsewhere.
        if (!IsTrustedOwner(st.st_uid)) {
            return Fail(problem, OwnershipProblem::Kind::OtherOwner, next, st);
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaximumLinks) {
                problem.kind = OwnershipProblem::Kind::Unusable;
                problem.path = next;
                problem.error = kErrorCantResolveFilename;
                return problem.error;
            }
            // lstat's size of a link is its target's length. When that size is reported as zero,
            // 255 bytes are allowed instead, and one byte of the buffer is held back.
            std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) +
                                     2);
            const ssize_t length = ::readlink(next.c_str(), target.data(), target.size() - 1);
            if (length < 0) {
                return FailUnusable(problem, next, errno, ErrnoContext::Folder);
            }
            const std::string_view to(target.data(), static_cast<std::size_t>(length));
            // An absolute target restarts at the root, which has already been checked. A relative
            // target resolves from the folder that holds the link, which stays current.
            if (!to.empty() && to[0] == '/') {
                current = "/";
            }
            PushComponents(to, pending);
            continue;
        }
        // Only the final name is held to the caller's rule; every earlier name must be a folder
        // that others cannot rename entries in.
        if (pending.empty()) {
            return CheckLastEntry(next, st, rule, problem);
        }
        if (const ErrorCode error = CheckFolderOnTheWay(next, st, problem)) {
            return error;
        }
        current = next;
    }
    // The path ended in "." or ".." (or a link to a folder above): the folder
    // reached is the entry itself.
    if (::lstat(current.c_str(), &st) != 0) {
        return FailUnusable(problem, current, errno, ErrnoContext::Folder);
    }
    return CheckLastEntry(current, st, rule, problem);
}

ErrorCode CheckOwnProgramPath(std::u16string_view path, OwnPathRule rule,
                              OwnershipProblem& problem) {
    problem = {};
    std::string host;
    if (const ErrorCode error = MapPath(path, host)) {
        return error;
    }
    // Adjusts the host path's case to what exists on disk before the check.
    ResolveCase(host, LastComponent::LookUp);
    return CheckOwnPath(host, rule, problem);
}

ErrorCode PrivateRuntimeFolder(std::string& hostFolder, OwnershipProblem& problem) {
    hostFolder.clear();
    // A runtime folder that is not this user's own (one left in the
    // environment by su or sudo) is passed over, not refused: the next
    // place serves as well.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/') {
        // The problem found with the runtime folder is dropped, so a failure here makes the code
        // move on to the temporary folder and does not show up in what the caller sees.
        OwnershipProblem passedOver;
        if (CheckOwnPath(runtime, OwnPathRule::PrivateFolder, passedOver) == kErrorSuccess) {
            const std::string base = runtime;
            return MakePrivateFolder((base.ends_with('/') ? base : base + "/") + "brevanolith",
                                     hostFolder, problem);
        }
    }
    std::string temporary = "/tmp";
    if (const char* variable = std::getenv("TMPDIR"); variable != nullptr && variable[0] == '/') {
        temporary = variable;
    }
    // Trailing slashes are trimmed so the joined name has a single separator; "/tmp/" becomes
    // "/tmp".
    while (temporary.size() > 1 && temporary.back() == '/') {
        temporary.pop_back();
    }
    // The user's id in the name gives each user their own folder in a shared temporary folder.
    return MakePrivateFolder(temporary + "/brevanolith-" + std::to_string(::geteuid()), hostFolder,
                             problem);
}

} // namespace platform
