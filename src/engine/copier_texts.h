// The texts the file copier logs and asks, by their numbers.
#pragma once

inline constexpr char16_t kText2226[] = u"Couldn't open the source file (%1!d!):  %2!s!";
inline constexpr char16_t kText2227[] = u"Couldn't read the source file (%1!d!):  %2!s!";
inline constexpr char16_t kText2231[] = u"The directory couldn't be created (%1!d!):  %2!s!";
inline constexpr char16_t kText2232[] = u"Couldn't open the target file (%1!d!):  %2!s!";
inline constexpr char16_t kText2233[] = u"Couldn't write the target file (%1!d!):  %2!s!";
inline constexpr char16_t kText2237[] =
    u"Couldn't set the target file's attributes (%1!d!):  %2!s!";
inline constexpr char16_t kText2240[] = u"Copied new file.";
inline constexpr char16_t kText2242[] = u"Copied updated file.";
inline constexpr char16_t kText2243[] = u"Source and target match.";
inline constexpr char16_t kText2258[] = u"Updated target file attributes.";
inline constexpr char16_t kText2263[] = u"The target file is an orphan.";
inline constexpr char16_t kText2271[] =
    u"The target file is newer than the source file.  The source file was not copied.\n";
inline constexpr char16_t kText2277[] =
    u"Couldn't set compression on the target (%1!d!): %2!s!\nThis may occur if the parent folder "
    u"is encrypted or the target drive does not have a Windows NTFS file system.\n";
inline constexpr char16_t kText2278[] =
    u"Couldn't set the sparse file attribute on the target file (%1!d!): %2!s!";
inline constexpr char16_t kText2279[] =
    u"Couldn't copy the reparse point to the target file (%1!d!): %2!s!";
inline constexpr char16_t kText2280[] = u"Can't get source file size (%1!d!): %2!s!";
inline constexpr char16_t kText2281[] = u"Can't get target file size (%1!d!): %2!s!";
inline constexpr char16_t kText2282[] =
    u"While verifying the target file, the source and target file sizes were found to "
    u"differ.\n\nSource file size is %1!s!\nTarget file size is %2!s!\n";
inline constexpr char16_t kText2283[] = u"Can't get the target file's attributes (%1!d!): %2!s!";
inline constexpr char16_t kText2284[] =
    u"While verifying the target file, the source and target file attributes were found to "
    u"differ.\n\nSource file attributes: %1!s!\nTarget file attributes: %2!s!\n";
inline constexpr char16_t kText2285[] = u"Can't read the target file (%1!d!): %2!s!";
inline constexpr char16_t kText2286[] =
    u"While verifying the target file, the source and target files were found to differ at byte "
    u"%1!s!.\n";
inline constexpr char16_t kText2287[] = u"Verifying target file...";
inline constexpr char16_t kText2291[] =
    u"Couldn't turn off compression on the target (%1!d!): %2!s!";
inline constexpr char16_t kText2292[] = u"Couldn't set the target file time (%1!d!): %2!s!";
inline constexpr char16_t kText2294[] = u"Can't access the source directory (%1!d!): %2!s!";
inline constexpr char16_t kText2316[] = u"Couldn't turn encryption on (%1!d!): %2!s!";
inline constexpr char16_t kText2317[] = u"Couldn't turn encryption off (%1!d!): %2!s!";
inline constexpr char16_t kText2327[] =
    u"The sparse file attribute was not set on the target file.  Sparse files are not supported "
    u"on the target file system.\n";
inline constexpr char16_t kText2328[] =
    u"The reparse point was not set on target file.  Reparse points are not supported on the "
    u"target file system.\n";
inline constexpr char16_t kText2338[] = u"Skipped a read-only target.\n";
inline constexpr char16_t kText2343[] =
    u"The source file's archive bit could not be turned off (%1!d!): %2!s!";
inline constexpr char16_t kText2362[] = u"Verified file.\n";
inline constexpr char16_t kText2363[] =
    u"After %1!d! tries, the file could not be copied and verified.\n";
inline constexpr char16_t kText2364[] = u"Recopying file...\n";
inline constexpr char16_t kText2384[] =
    u"File skipped because the target name would be very long.\n";
inline constexpr char16_t kText2385[] =
    u"Directory skipped because the target name would be very long.\n";
inline constexpr char16_t kText2392[] =
    u"Couldn't set the end of file position on the target file (%1!s!): %2!s!.\n\n The target "
    u"file seems to be locked by another program.\n Could be anti-virus software?";
inline constexpr char16_t kText2397[] =
    u"Couldn't read the source file's security settings (%1!s!): %2!s!";
inline constexpr char16_t kText2433[] = u"Couldn't write the target Sparse file (%1!d!):  %2!s!";
inline constexpr char16_t kText2434[] = u"Couldn't open the target file to set EOF (%1!d!):  %2!s!";
inline constexpr char16_t kText2439[] =
    u"Skipped copying encrypted file. Windows EFS encryption is not support on the target "
    u"drive.\n";
inline constexpr char16_t kText2529[] = u"Access denied while trying to create the target folder.";
inline constexpr char16_t kText2530[] =
    u"Access denied while trying to create the target folder.\n\nA file with the same name "
    u"already exists.\n\nEither remove the file, change the file name or don't try to copy a "
    u"folder to a file name.";
inline constexpr char16_t kText2794[] =
    u"The source file has a file size of zero bytes.\n\nIf the Copy Option to 'Never Copy Zero "
    u"Byte Files' is selected, this file is not copied.\n";
inline constexpr char16_t kText2796[] = u"Skipped Copying Junction Point File Link.";
