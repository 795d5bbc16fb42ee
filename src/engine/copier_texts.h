// The file copier's own texts, the inserts of its events; the events and
// their texts are the log's (log/log_events.h).
#pragma once

// Why a target's security was brought up to date without copying the data
// again.
inline constexpr char16_t kTextSecurityOwnerDiffered[] =
    u"its owner or group differed from the source's";
inline constexpr char16_t kTextSecurityPermissionsDiffered[] =
    u"its permissions differed from the source's";
inline constexpr char16_t kTextSecurityAccessListDiffered[] =
    u"its access list differed from the source's";
