// User-visible texts of the command line.
#pragma once

inline constexpr char16_t kTextUnknownOption[] = u"Unknown command line option: %s";
inline constexpr char16_t kTextProfileAlreadySpecified[] =
    u"Backup or restore or open profile already specified on command line.";
inline constexpr char16_t kTextTaskAlreadySpecified[] =
    u"Backup or restore task already specified on command line.";
inline constexpr char16_t kTextScrubWithOtherTask[] =
    u"-scrub verifies a backup and does nothing else: it does not go with a backup, a restore, a "
    u"report or sources.";
inline constexpr char16_t kTextRepairWithoutScrub[] = u"-repair goes with -scrub only.";
// Opening a registry backup file as a document.
inline constexpr char16_t kTextRegistryDocument[] =
    u"Registries can't be restored by opening a Brevanolith registry backup file.\n\nA Backup "
    u"profile must be created to restore the registry.";
// -delete-budget: with something else than "off", a share or a share and a count.
inline constexpr char16_t kTextBadDeleteBudget[] =
    u"The deletion budget must be 'off', a share of the target's files in percent (1 to 100), "
    u"or a share and the fewest files it applies to, as in -delete-budget:50,100: %s";
// --as-of without a restore to apply it to.
inline constexpr char16_t kTextAsOfNeedsRestore[] =
    u"--as-of restores a backup as it was at a time: it goes with -r:PROFILE.";
