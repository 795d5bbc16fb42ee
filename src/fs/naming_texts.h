// User-visible texts of target naming and comparison.
#pragma once

// %1 and %2 receive the two colliding source roots and %3 their shared target, in the order
// FindTargetCollision passes them.
inline constexpr char16_t kTextSameTargetName[] =
    u"Can't copy because the sources %1!s! and %2!s! will both copy to the same target name: "
    u"%3!s!.\n\nTry setting the file name option to 'Absolute' or 'Relative Keeping Containing "
    u"Folder.'";
// The inserts come in pairs: %1 and %2 are the first root and its target root, and %3 and %4 are
// the second root and its target root, as CheckRelativeRestoreRoots passes them.
inline constexpr char16_t kTextRelativeRootsConflict[] =
    u"Can't copy.  When the relative file names option is used, and more than one root "
    u"directory is selected, the contents of the folders can't be restored.\n\nSource root 1: "
    u"%1!s!\nTarget root 1: %2!s!\n\nSource root 2: %3!s!\nTarget root 2: %4!s!";

// Per-file outcomes of a comparison.
inline constexpr char16_t kTextSourceIsNew[] = u"The source file is new.";
// These outcome texts take no inserts.
inline constexpr char16_t kTextSourceMatchesTarget[] = u"The source file matches the target file.";
inline constexpr char16_t kTextSourceIsNewer[] = u"The source file is newer than the target file.";
inline constexpr char16_t kTextTargetIsNewer[] = u"The target file is newer than the source file.";
inline constexpr char16_t kTextOrphanFound[] = u"The target file is an orphan.";
