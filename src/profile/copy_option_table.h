// The options of an option set, each once: its keyword in a profile file,
// the field that holds it, its letter on the command line and its check box
// on the option pages.
//
// The profile reader and writer, bvxCopyOptions::equals and the command line
// walk this table, so that a new switch is one row here. The rows stand in
// the order a profile file lists them, which never changes: profiles written
// before must read back, and read back the same.
#pragma once

#include "profile/backup_profile.h"

#include <cstdint>
#include <span>

// What an option holds, which says how a profile file spells it.
enum class bvxOptionKind {
    Switch,     // flag: "Keyword;" when on
    Choice,     // number, one of names: "Keyword=Name;"
    Level,      // number: "Keyword;" stands for one value of it
    DeleteBits, // DeleteDestination: "DeleteDestination=Excluded,TargetEqual;"
    Date,       // flag and time: "FromDate=\"2024/1/31 0:00:00\";" when flag is on
    Wildcards,  // IncludeWildcards and ExcludeWildcards: "Wildcards= +\"*.doc\" -\"~*\";"
    Limit,      // flag and number: "MaxLogSize=40000;" when flag is on
    Path,       // Log: "Log=\"C:\\...\";" when not empty
    Number,     // number with a default: "Keyword=N;" (or the value's name) when not the default
};

// One value of a Choice and its name in a profile file.
struct bvxOptionName {
    std::int32_t value;
    const char16_t* name;
};

// Which fields a row uses depends on its kind; the rest stay empty.
struct bvxCopyOptionRow {
    const char16_t* keyword;
    bvxOptionKind kind;
    bool bvxCopyOptions::*flag = nullptr;
    std::int32_t bvxCopyOptions::*number = nullptr;
    platform::FileTime bvxCopyOptions::*time = nullptr;
    // Level: the value the keyword stands for. Date: the milliseconds a time
    // read from a profile gets (a limit reaches to the end of its second).
    // Number: the default, which a profile without the keyword means.
    std::int32_t value = 0;
    // Number: the largest value a profile may give (the smallest is 0).
    std::int32_t maximum = 0;
    // Choice: the names of its values. With a fallback the option is always
    // written (the fallback for a value without a name), and a value the
    // reader does not know is a fault; without one, neither is written.
    // Number: the values written by a name rather than as a number.
    std::span<const bvxOptionName> names = {};
    const char16_t* fallback = nullptr;
    // A Switch or a Level on the command line: the option that takes the
    // letters ("-ops:"), the letter that sets it and, for a switch, the
    // letter that clears it. A letter typed after "-" does the opposite.
    const char16_t* commandLine = nullptr;
    char16_t letter = 0;
    char16_t clearingLetter = 0;
    // A Switch on the option pages: the object name of its check box.
    const char* control = nullptr;
};

std::span<const bvxCopyOptionRow> CopyOptionRows();

// The name of a Choice's value; the fallback (or null) when it has none.
const char16_t* OptionValueName(const bvxCopyOptionRow& row, std::int32_t value);
// Whether two option sets agree in one option: dates and the log size only
// when used, wildcards in their order.
bool SameOption(const bvxCopyOptionRow& row, const bvxCopyOptions& a, const bvxCopyOptions& b);
