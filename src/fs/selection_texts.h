// User-visible texts of the file selection: the built-in omitted paths and
// the messages of the wildcard lists.
#pragma once

// The built-in omitted paths, texts 2620 to 2661, in table order.
inline constexpr const char16_t* kBuiltInOmittedPaths[] = {
    // 2620-2625
    u"*:\\RECYCLER",
    u"\\\\*\\*\\RECYCLER",
    u"*:\\$RECYCLE.BIN",
    u"\\\\*\\*\\$RECYCLE.BIN",
    u"*:\\recycled",
    u"\\\\*\\*\\recycled",
    // 2626-2631
    u"?:\\pagefile.sys",
    u"\\\\*\\*\\pagefile.sys",
    u"?:\\Win386.swp",
    u"\\\\*\\*\\Win386.swp",
    u"?:\\*\\Win386.swp",
    u"\\\\*\\*\\*\\Win386.swp",
    // 2632-2639
    u"*:\\System Volume Information",
    u"\\\\*\\*\\System Volume Information",
    u"*:\\WINNT\\sysvol",
    u"\\\\*\\*\\WINNT\\sysvol",
    u"?:\\*\\sysvol",
    u"\\*\\*\\sysvol",
    u"?:\\WINDOWS\\SYSVOL",
    u"\\\\*\\*\\WINDOWS\\SYSVOL",
    // 2640-2647
    u"?:\\Persistent Storage Manager State",
    u"\\\\*\\*\\Persistent Storage Manager State",
    u"?:\\Windows\\Prefetch",
    u"\\\\*\\*\\Windows\\Prefetch",
    u"?:\\Hiberfil.sys",
    u"\\\\*\\*\\Hiberfil.sys",
    u"?:\\_Restore",
    u"\\\\*\\*\\_Restore",
    // 2648-2658
    u"\\\\*\\*\\*\\_Restore",
    u"\\\\*\\*\\*\\$RECYCLE.BIN",
    u"\\\\*\\*\\*\\Hiberfil.sys",
    u"\\\\*\\*\\*\\Persistent Storage Manager State",
    u"\\\\*\\*\\*\\RECYCLER",
    u"\\\\*\\*\\*\\System Volume Information",
    u"\\\\*\\*\\*\\WINDOWS\\SYSVOL",
    u"\\\\*\\*\\*\\WINNT\\sysvol",
    u"\\\\*\\*\\*\\Win386.swp",
    u"\\\\*\\*\\*\\Windows\\Prefetch",
    u"\\\\*\\*\\*\\pagefile.sys",
    // 2659-2661
    u"?:\\users\\all users",
    u"\\\\*\\*\\users\\all users",
    u"\\\\*\\*\\*\\users\\all users",
};
inline constexpr int kFirstOmittedPathText = 2620;

// Text 2662 closes the table; it is not a pattern.
inline constexpr char16_t kTextLastOmittedPath[] =
    u"This is the last omitted file -- Keep next string together with this one, for table "
    u"building";

// The groups of built-in omitted paths as the preferences page names them,
// texts 2600 to 2606.
inline constexpr const char16_t* kOmittedPathGroups[] = {
    u"< Recycle Bin >",
    u"< System Page File >",
    u"< System Volume, SYSVOL >",
    u"< Persistent Storage Manager State >",
    u"< Windows Prefetch >",
    u"< Hiberfil.sys >",
    u"< _Restore Directory (NAV) >",
};

// Entering wildcards into the include and exclude lists.
inline constexpr char16_t kTextWildcardNotValid[] =
    u"This wildcard is not valid in the include or exclude list.";
inline constexpr char16_t kTextWildcardInIncludeList[] =
    u"This wildcard is already in the include list.";
inline constexpr char16_t kTextWildcardInExcludeList[] =
    u"This wildcard is already in the exclude list.";
inline constexpr char16_t kTextWildcardErrorTitle[] = u"Error";
