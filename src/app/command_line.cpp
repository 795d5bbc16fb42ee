/*
 * Turns a command line's text into the settings of a backup profile, and joins the process's
 * arguments back into such a text. The options are defined on a token parser, the whole text is
 * parsed into items, and any parse failure is recorded as an error of code 87. The profile that
 * -o:, -b: or -r: names is opened first, because opening resets the profile. Each remaining item
 * then changes the profile's active options, and scrub and as-of rules are checked last. A command
 * line with no items falls back to the saved defaults and asks for no run.
 */
#include "app/command_line.h"

#include "app/command_line_texts.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "profile/copy_option_table.h"
#include "profile/texts.h"
#include "profile/token_parser.h"

#include <filesystem>
#include <set>
#include <vector>

namespace {

// Error() gives this code to every message it records.
constexpr std::int32_t kCommandLineError = 87;

// Option numbers.
enum Option : std::int32_t {
    // Numbering starts at 1 because Parse looks up item number 0 as the loose text that matched no
    // option.
    kAttributes = 1,
    kBackup,
    kRestore,
    kOpen,
    kMaintenance,
    kOperations,
    kDelete,
    kCompression,
    kFrom,
    kTo,
    kName,
    kLog,
    kLogName,
    kLogSize,
    kReset,
    kRun,
    kSource,
    kSourcePlus,
    kSourceMinus,
    kTarget,
    kIgnore,
    kWarn,
    kRegistry,
    kWild,
    kWildPlus,
    kWildMinus,
    kReport,
    kReportName,
    kOpenFile,
    kOpenCache,
    kOpenCacheSize,
    kOpenWait,
    kOpenTimeout,
    kDeleteBudget,
    kScrub,
    kRepair,
    kAsOf,
};

// The keywords and letters that follow an option, numbered as the parser
// hands them back. The letters of the switches and of -ignore: come from the
// option table instead (DefineLetters).
enum MaintenanceKeyword : std::int32_t { kUnregisterDde = 1 };
enum DeleteKeyword : std::int32_t { kDeleteMinor = 1, kDeleteMajor, kDeleteExcluded, kDeleteOff };
enum CompressionKeyword : std::int32_t { kCompressOn = 1, kCompressOff, kCompressIgnore };
enum NameKeyword : std::int32_t { kNameContentsOnly = 1, kNameFolder, kNameWholePath };
enum RunKeyword : std::int32_t { kRunInvisible = 1, kRunMinimized, kRunWindow, kRunConsole };
enum RegistryLetter : std::int32_t { kRegistryBackUp = 1, kRegistryRestore, kRegistryWithWindows };
enum ReportKeyword : std::int32_t {
    kReportList = 1,
    kReportCompare,
    kReportDifferences,
    kReportHtml,
    kReportLog,
    kReportText,
};
enum OpenFileKeyword : std::int32_t { kOpenFileOff = 1, kOpenFileOn };

// A keyword that may follow an option: the number the parser hands back for it and the text that
// selects it.
struct SubOption {
    std::int32_t number;
    const char16_t* text;
};

// A letter of the option table's row: its index, plus kClearing for the
// letter that clears a switch.
constexpr std::int32_t kClearing = 0x1000;

// DefineLetters numbers a row's letters as index + 1, with kClearing or'ed in for the clearing
// letter. Masking and subtracting 1 gives the row back. For example, row index 4 gives letter
// number 5 and clearing number 0x1005, and both map to row 4.
const bvxCopyOptionRow& RowOfLetter(std::int32_t number) {
    return CopyOptionRows()[static_cast<std::size_t>((number & ~kClearing) - 1)];
}

// Only KeywordChoice options get the List mark. -reg: is FlagLetters, so its letters are not
// marked as a list here.
void DefineWithSubOptions(bvxTokenParser& parser, std::int32_t number, std::int32_t kind,
                          const char16_t* text, std::initializer_list<SubOption> subs) {
    // Several keywords may be given one after the other or separated by ",".
    const std::uint32_t marks = kind == bvxToken::KeywordChoice ? bvxToken::List : 0;
    bvxToken* option = parser.defineOption(nullptr, number, kind, text, marks);
    for (const SubOption& sub : subs) {
        parser.defineOption(option, sub.number, bvxToken::KeywordChoice, sub.text, 0);
    }
}

// An option whose letters are those the option table gives it.
void DefineLetters(bvxTokenParser& parser, std::int32_t number, std::u16string_view name) {
    // The option's sub-options are every letter of every table row whose commandLine text equals
    // this option's name.
    bvxToken* option = parser.defineOption(nullptr, number, bvxToken::FlagLetters, name, 0);
    const auto rows = CopyOptionRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bvxCopyOptionRow& row = rows[i];
        // The null test comes first, so rows without a command-line option are never compared with
        // the name.
        if (row.commandLine == nullptr || row.commandLine != name) {
            continue;
        }
        const auto index = static_cast<std::int32_t>(i + 1);
        for (const auto& [letter, letterNumber] :
             {std::pair{row.letter, index}, std::pair{row.clearingLetter, index | kClearing}}) {
            // A letter of 0 means the row has no such letter (often no clearing letter), so
            // nothing is defined for it.
            if (letter != 0) {
                parser.defineOption(option, letterNumber, bvxToken::KeywordChoice,
                                    std::u16string(1, letter), 0);
            }
        }
    }
}

// Options marked Optional may appear without a value, so Apply receives a null value for them and
// falls back to off, empty or 0.
void DefineOptions(bvxTokenParser& p) {
    const std::uint32_t list = bvxToken::List;
    const std::uint32_t optional = bvxToken::Optional;
    DefineLetters(p, kAttributes, u"-a:");
    p.defineOption(nullptr, kBackup, bvxToken::FileName, u"-b:", 0);
    p.defineOption(nullptr, kRestore, bvxToken::FileName, u"-r:", 0);
    p.defineOption(nullptr, kOpen, bvxToken::FileName, u"-o:", 0);
    DefineWithSubOptions(p, kMaintenance, bvxToken::KeywordChoice, u"-maintenance:",
                         {{kUnregisterDde, u"unregdde"}});
    DefineLetters(p, kOperations, u"-ops:");
    DefineWithSubOptions(p, kDelete, bvxToken::KeywordChoice, u"-delete:",
                         {{kDeleteMinor, u"minor"},
                          {kDeleteMajor, u"major"},
                          {kDeleteExcluded, u"excluded"},
                          {kDeleteOff, u"off"}});
    DefineWithSubOptions(
        p, kCompression, bvxToken::KeywordChoice, u"-compression:",
        {{kCompressOn, u"on"}, {kCompressOff, u"off"}, {kCompressIgnore, u"ignore"}});
    p.defineOption(nullptr, kFrom, bvxToken::DateTime, u"-from:", optional);
    p.defineOption(nullptr, kTo, bvxToken::DateTime, u"-to:", optional);
    DefineWithSubOptions(p, kName, bvxToken::KeywordChoice, u"-name:",
                         {{kNameContentsOnly, u"r"}, {kNameFolder, u"p"}, {kNameWholePath, u"a"}});
    DefineLetters(p, kLog, u"-log:");
    p.defineOption(nullptr, kLogName, bvxToken::FileName, u"-logname:", 0);
    p.defineOption(nullptr, kLogSize, bvxToken::Number, u"-logsize:", optional);
    DefineLetters(p, kReset, u"-reset:");
    DefineWithSubOptions(p, kRun, bvxToken::KeywordChoice, u"-run:",
                         {{kRunInvisible, u"invisible"},
                          {kRunMinimized, u"min"},
                          {kRunWindow, u"ui"},
                          {kRunConsole, u"console"}});
    p.defineOption(nullptr, kSource, bvxToken::FileName, u"-s:", list);
    p.defineOption(nullptr, kSourcePlus, bvxToken::FileName, u"-s+:", list);
    p.defineOption(nullptr, kSourceMinus, bvxToken::FileName, u"-s-:", list);
    p.defineOption(nullptr, kTarget, bvxToken::FileName, u"-d:", 0);
    DefineLetters(p, kIgnore, u"-ignore:");
    DefineLetters(p, kWarn, u"-warn:");
    DefineWithSubOptions(
        p, kRegistry, bvxToken::FlagLetters, u"-reg:",
        {{kRegistryBackUp, u"b"}, {kRegistryRestore, u"r"}, {kRegistryWithWindows, u"w"}});
    p.defineOption(nullptr, kWild, bvxToken::Text, u"-wild:", list);
    p.defineOption(nullptr, kWildPlus, bvxToken::Text, u"-wild+:", list);
    p.defineOption(nullptr, kWildMinus, bvxToken::Text, u"-wild-:", list);
    DefineWithSubOptions(p, kReport, bvxToken::KeywordChoice, u"-report:",
                         {{kReportList, u"list"},
                          {kReportCompare, u"compare"},
                          {kReportDifferences, u"differences"},
                          {kReportHtml, u"html"},
                          {kReportLog, u"log"},
                          {kReportText, u"text"}});
    p.defineOption(nullptr, kReportName, bvxToken::FileName, u"-reportname:", 0);
    DefineWithSubOptions(p, kOpenFile, bvxToken::KeywordChoice, u"-openfile:",
                         {{kOpenFileOff, u"off"}, {kOpenFileOn, u"on"}});
    p.defineOption(nullptr, kOpenCache, bvxToken::FileName, u"-opencache:", optional);
    p.defineOption(nullptr, kOpenCacheSize, bvxToken::Number, u"-opencachesize:", optional);
    p.defineOption(nullptr, kOpenWait, bvxToken::Number, u"-openwait:", optional);
    p.defineOption(nullptr, kOpenTimeout, bvxToken::Number, u"-opentimeout:", optional);
    p.defineOption(nullptr, kDeleteBudget, bvxToken::Text, u"-delete-budget:", list);
    p.defineOption(nullptr, kScrub, bvxToken::FileName, u"-scrub:", 0);
    // -repair takes no value. CheckScrub accepts it only together with -scrub:.
    p.defineOption(nullptr, kRepair, bvxToken::KeywordChoice, u"-repair", 0);
    p.defineOption(nullptr, kAsOf, bvxToken::DateTime, u"-as-of:", 0);
}

// The first value of an option item, or none.
const bvxParsedItem* FirstValue(const bvxParsedItem* item) {
    // An option item's children are its keywords or letters (kind Option) and its typed values.
    // This returns the first child that is not a keyword, which is the typed value.
    for (const bvxParsedItem* child = item->firstChild(); child != nullptr; child = child->next()) {
        if (child->kind != bvxParsedItem::Option) {
            return child;
        }
    }
    return nullptr;
}

bool HasSubOptions(const bvxParsedItem& item) {
    for (const bvxParsedItem* child = item.firstChild(); child != nullptr; child = child->next()) {
        if (child->kind == bvxParsedItem::Option) {
            return true;
        }
    }
    return false;
}

// A date typed by the user is the user's local time, as in the option pane.
// A date without a time, as the end of a range, means the end of that day.
bool TypedDateToFileTime(const bvxParsedItem& value, bool endOfRange, platform::FileTime& utc) {
    // The typed text is checked rather than the parsed fields: a value without ":" has no time. At
    // the end of a range it becomes 23:59:59.999 of that day, so the whole day is included.
    platform::SystemTime fields = value.dateTime;
    if (endOfRange && value.text.find(u':') == std::u16string::npos) {
        fields.hour = 23;
        fields.minute = 59;
        fields.second = 59;
        fields.milliseconds = 999;
    }
    // The fields are read as local time and then converted to UTC. The function fails if either
    // conversion fails, and the caller then leaves the limit off or reports the date.
    platform::FileTime local = 0;
    return platform::SystemTimeToFileTime(fields, local) &&
           platform::LocalFileTimeToFileTime(local, utc);
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view end) {
    return text.size() >= end.size() &&
           platform::EqualsNoCase(text.substr(text.size() - end.size()), end);
}

void TrimBlanksAndBackslashes(std::u16string& text) {
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\\')) {
        text.pop_back();
    }
}

// Which kind of document a path opens as, by its extension.
bool IsProfilePath(std::u16string_view path) {
    // Any path that does not end in .bul, .bur or .job (ignoring case) opens as a profile,
    // including one with no extension.
    return !EndsWithNoCase(path, u".bul") && !EndsWithNoCase(path, u".bur") &&
           !EndsWithNoCase(path, u".job");
}

// Whether a parse reads the profile the command line names, or only
// learns what the command line asks for.
enum class ProfileReading { Read, Skip };

// Holds the state of one parse over a caller's profile and text. It keeps a reference to
// openOther_, which must outlive the object. Parse is to be called once, because it defines the
// options on its own parser.
class CommandLine {
public:
    CommandLine(bvxBackupProfile& profile, std::u16string_view text,
                const bvOpenOtherDocument& openOther, ProfileReading reading = ProfileReading::Read)
        : profile_(profile), text_(text), openOther_(openOther), reading_(reading) {}

    bool Parse();
    // -maintenance:unregdde ended the parse.
    bool AskedToUnregister() const { return unregister_; }

private:
    void Error(std::u16string message) {
        profile_.addError(bvxBackupProfileError::Error, kCommandLineError, std::move(message));
    }
    void ClearPathAndTitle() {
        profile_.pathName.clear();
        profile_.title.clear();
    }
    bool OpenProfile(std::u16string_view path) {
        // Where the parse goes next does not depend on whether the profile
        // opens, only on which options name one.
        if (reading_ == ProfileReading::Skip) {
            return true;
        }
        // openDocument resets the profile, so the run mode the parse had chosen is saved and put
        // back.
        const std::int32_t runMode = profile_.runMode;
        const bool opened = profile_.openDocument(path);
        // Opening a file puts the profile into its cleared state first; the
        // run request stays the command line's.
        profile_.runMode = runMode;
        profile_.startedFromCommandLine = true;
        return opened;
    }
    // Returns false when the parse must end here (-o: with another document).
    enum class Step { Continue, EndTrue };
    Step HandleProfileOptions();
    // Returns false for -maintenance:unregdde.
    bool Apply(const bvxParsedItem& item);
    void ApplyFlags(const bvxParsedItem& item);
    void ApplyRegistryLetters(const bvxParsedItem& item);
    void ApplyDeleteBudget(const bvxParsedItem& item);
    // Says so, and returns true, when an option that needs letters or
    // keywords has none.
    bool LacksSubOptions(const bvxParsedItem& item);
    void ApplyDelete(const bvxParsedItem& item);
    void ApplyDateLimit(const bvxParsedItem& item);
    void ApplySources(const bvxParsedItem& item);
    void ApplyReport(const bvxParsedItem& item);
    // A scrub is a run of its own: nothing else is asked of it.
    void CheckScrub();

    bvxBackupProfile& profile_;
    std::u16string_view text_;
    const bvOpenOtherDocument& openOther_;
    ProfileReading reading_;
    bvxTokenParser parser_;
    bool backupOrRestoreGiven_ = false;
    bool unregister_ = false;
    std::set<const bvxParsedItem*> failedItems_;

    bool Failed(const bvxParsedItem& item) const { return failedItems_.contains(&item); }
};

CommandLine::Step CommandLine::HandleProfileOptions() {
    // -o: is handled before -b: and -r:. A document that is not a profile sets RunNone, is handed
    // to openOther_ and ends the parse as a success, so no other option is applied.
    if (bvxParsedItem* open = parser_.findItem(kOpen); open && FirstValue(open)) {
        const std::u16string path = FirstValue(open)->text;
        if (!IsProfilePath(path)) {
            profile_.runMode = bvxBackupProfile::RunNone;
            if (openOther_) {
                openOther_(path);
            }
            if (EndsWithNoCase(path, u".bul")) {
                // Removing the 4 characters of ".bul" and adding ".bu" gives the profile of the
                // log's name, so "night.bul" gives "night.bu".
                const std::u16string profilePath = path.substr(0, path.size() - 4) + u".bu";
                std::uint32_t attributes = 0;
                // A log without a profile of its name is no error.
                if (platform::GetFileAttributes(profilePath, attributes) == 0 &&
                    (attributes & platform::kAttrDirectory) == 0) {
                    if (OpenProfile(profilePath)) {
                        profile_.runMode = bvxBackupProfile::RunNone;
                    } else {
                        // A failed open removes the item and clears the name, so the profile keeps
                        // no name it could not read.
                        parser_.removeItem(open);
                        ClearPathAndTitle();
                    }
                }
            }
            return Step::EndTrue;
        }
        // This returns at once when -o: opened a profile. Any -b: or -r: item is left in place,
        // and Apply then reports it as a second profile.
        if (OpenProfile(path)) {
            profile_.runMode = bvxBackupProfile::RunNone;
            parser_.removeItem(open);
            return Step::Continue;
        }
        // When -o: did not open, the search goes on to -b: and -r:.
        parser_.removeItem(open);
        ClearPathAndTitle();
    }
    if (bvxParsedItem* backup = parser_.findItem(kBackup)) {
        const bvxParsedItem* value = FirstValue(backup);
        // Without a value the item stays in place. The parser has already reported it, and Apply
        // keeps quiet about a valueless -b:.
        if (value == nullptr) {
            return Step::Continue;
        }
        const std::u16string path = value->text;
        // The item is removed before the open, so Apply never sees it, whether or not the open
        // succeeds.
        parser_.removeItem(backup);
        if (OpenProfile(path)) {
            // false selects the backup direction and true (for -r:) the restore direction. Either
            // way the run mode becomes RunCopy.
            profile_.selectDirection(false);
            profile_.runMode = bvxBackupProfile::RunCopy;
            return Step::Continue;
        }
        ClearPathAndTitle();
    }
    if (bvxParsedItem* restore = parser_.findItem(kRestore)) {
        const bvxParsedItem* value = FirstValue(restore);
        if (value == nullptr) {
            return Step::Continue;
        }
        const std::u16string path = value->text;
        parser_.removeItem(restore);
        if (OpenProfile(path)) {
            profile_.selectDirection(true);
            profile_.runMode = bvxBackupProfile::RunCopy;
            return Step::Continue;
        }
        ClearPathAndTitle();
    }
    return Step::Continue;
}

// -reg: is also FlagLetters, but its letters are not table rows, so it takes a path of its own.
void CommandLine::ApplyFlags(const bvxParsedItem& item) {
    if (item.number == kRegistry) {
        ApplyRegistryLetters(item);
        return;
    }
    bvxCopyOptions& o = profile_.activeOptions();
    std::int32_t ignore = bvxCopyOptions::IgnoreNothing;
    for (const bvxParsedItem* letter = item.firstChild(); letter; letter = letter->next()) {
        if (letter->kind != bvxParsedItem::Option) {
            continue;
        }
        const bvxCopyOptionRow& row = RowOfLetter(letter->number);
        // Level rows are not flags: the highest Level value among the letters wins, whatever their
        // order.
        if (row.kind == bvxOptionKind::Level) {
            ignore = std::max(ignore, row.value); // whether typed after "-" or not
        } else {
            // A flag is set when the letter's on state differs from its being the clearing letter.
            // A plain letter with on set gives true; the clearing letter with on set gives false.
            const bool clearing = (letter->number & kClearing) != 0;
            o.*row.flag = (letter->on != 0) != clearing;
        }
    }
    // Ignore is changed only when a Level letter was given, so other letters leave it as it was.
    if (ignore != bvxCopyOptions::IgnoreNothing) {
        o.Ignore = ignore; // the strongest wins
    }
}

// w is applied last and sets the active direction's option. For example, when backing up,
// "-reg:wb" still ends with BackupWithWindows on the backup options.
void CommandLine::ApplyRegistryLetters(const bvxParsedItem& item) {
    // b, r and w in this order, whatever order they came in.
    for (const std::int32_t wanted : {kRegistryBackUp, kRegistryRestore, kRegistryWithWindows}) {
        for (const bvxParsedItem* letter = item.firstChild(); letter; letter = letter->next()) {
            if (letter->kind != bvxParsedItem::Option || letter->number != wanted) {
                continue;
            }
            const bool on = letter->on != 0;
            if (wanted == kRegistryBackUp) {
                profile_.backupOptions.Registry =
                    on ? bvxCopyOptions::AlwaysBackup : bvxCopyOptions::DontBackup;
            } else if (wanted == kRegistryRestore) {
                profile_.restoreOptions.Registry =
                    on ? bvxCopyOptions::AlwaysBackup : bvxCopyOptions::DontBackup;
            } else {
                profile_.activeOptions().Registry =
                    on ? bvxCopyOptions::BackupWithWindows : bvxCopyOptions::DontBackup;
            }
        }
    }
}

// "off", a percentage, or a percentage and the fewest files it applies to.
void CommandLine::ApplyDeleteBudget(const bvxParsedItem& item) {
    std::vector<std::u16string> values;
    for (const bvxParsedItem* v = item.firstChild(); v; v = v->next()) {
        if (v->kind != bvxParsedItem::Option) {
            values.push_back(v->text);
        }
    }
    // The bound is tested before each digit, so value never exceeds largest * 10 + 9 and the int64
    // cannot overflow. A non-digit or empty text is rejected.
    const auto number = [](std::u16string_view text, std::int32_t largest, std::int32_t& out) {
        std::int64_t value = 0;
        for (const char16_t c : text) {
            if (c < u'0' || c > u'9' || value > largest) {
                return false;
            }
            value = value * 10 + (c - u'0');
        }
        if (text.empty() || value > largest) {
            return false;
        }
        out = static_cast<std::int32_t>(value);
        return true;
    };
    bvxCopyOptions& o = profile_.activeOptions();
    std::int32_t percent = 0;
    std::int32_t minimum = o.DeleteBudgetMinimum;
    // The accepted forms are "off" (budget 0), "N" with N from 1 to 100, and "N,M" with M up to
    // 0x7FFFFFFF. For example, "25,1000" gives a budget of 25 over at least 1000 files. A single N
    // keeps the current minimum.
    if (values.size() == 1 && platform::EqualsNoCase(values[0], u"off")) {
        o.DeleteBudget = 0;
    } else if (!values.empty() && values.size() <= 2 && number(values[0], 100, percent) &&
               percent >= 1 && (values.size() == 1 || number(values[1], 0x7FFFFFFF, minimum))) {
        o.DeleteBudget = percent;
        o.DeleteBudgetMinimum = minimum;
    } else {
        // Any other form, "0" included, is reported with its values joined by commas.
        std::u16string typed;
        for (const std::u16string& value : values) {
            typed += (typed.empty() ? u"" : u",") + value;
        }
        Error(platform::Sprintf(kTextBadDeleteBudget, {typed}));
    }
}

// Options given without letters or keywords would change nothing, and a
// user who typed "-delete" would believe orphans go.
bool CommandLine::LacksSubOptions(const bvxParsedItem& item) {
    // Only these options need at least one letter or keyword. Every other option passes.
    switch (item.number) {
    case kAttributes:
    case kOperations:
    case kLog:
    case kReset:
    case kIgnore:
    case kWarn:
    case kRegistry:
    case kDelete:
    case kCompression:
    case kMaintenance:
        break;
    default:
        return false;
    }
    // An item the parser already failed on has had its message, so it is not reported twice.
    if (HasSubOptions(item) || Failed(item)) {
        return false;
    }
    Error(platform::Sprintf(kTextExpectsParameter, {item.text}));
    return true;
}

// Keywords add bits. "off" clears everything wherever it stands among them, so "-delete:major,off"
// turns deletion off.
void CommandLine::ApplyDelete(const bvxParsedItem& item) {
    bvxCopyOptions& o = profile_.activeOptions();
    bool off = false;
    for (const bvxParsedItem* k = item.firstChild(); k; k = k->next()) {
        switch (k->number) {
        case kDeleteMinor:
            o.DeleteDestination |= bvxCopyOptions::DeleteOn;
            break;
        case kDeleteMajor:
            o.DeleteDestination |= bvxCopyOptions::DeleteTargetEqual;
            break;
        case kDeleteExcluded:
            o.DeleteDestination |= bvxCopyOptions::DeleteExcluded;
            break;
        case kDeleteOff:
            off = true;
            break;
        }
    }
    if (off) {
        o.DeleteDestination = 0;
    }
    // Any kind of deletion also turns DeleteOn on, so "major" alone gives DeleteTargetEqual with
    // DeleteOn.
    if (o.DeleteDestination != 0) {
        o.DeleteDestination |= bvxCopyOptions::DeleteOn;
    }
}

// -from: and -to:; a date that does not read turns the limit off.
void CommandLine::ApplyDateLimit(const bvxParsedItem& item) {
    // The limit is reset first, so a missing value or one that does not convert leaves it off.
    // Only -to: gets the end-of-day rule.
    bvxCopyOptions& o = profile_.activeOptions();
    bool& used = item.number == kFrom ? o.FromDate : o.ToDate;
    platform::FileTime& time = item.number == kFrom ? o.FromDateValue : o.ToDateValue;
    used = false;
    if (const bvxParsedItem* value = FirstValue(&item); value != nullptr) {
        platform::FileTime stored = 0;
        if (TypedDateToFileTime(*value, item.number == kTo, stored)) {
            time = stored;
            used = true;
        }
    }
}

void CommandLine::ApplySources(const bvxParsedItem& item) {
    for (const bvxParsedItem* v = item.firstChild(); v; v = v->next()) {
        std::u16string path = v->text;
        // -s-: adds excluded items, while -s: and -s+: add included ones.
        std::uint32_t flags = item.number == kSourceMinus ? bvxFileItem::Excluded : 0;
        // Paths shorter than 3 characters are added untouched. A trailing "*.*" becomes the
        // AllContents flag, so "C:\data\*.*" adds "C:\data" with its whole contents.
        if (path.size() >= 3) {
            if (path.ends_with(u"*.*")) {
                path.resize(path.size() - 3);
                flags |= bvxFileItem::AllContents;
            }
            TrimBlanksAndBackslashes(path);
        }
        profile_.backupItems.add(path, flags);
    }
}

void CommandLine::ApplyReport(const bvxParsedItem& item) {
    // The error is recorded, but the run mode still becomes a report, and Parse then returns false
    // because an error exists.
    if (backupOrRestoreGiven_) {
        Error(kTextTaskAlreadySpecified);
    }
    profile_.runMode = bvxBackupProfile::RunReport;
    bvxReportGroup& report = profile_.reportOptions;
    // Type and Output are chosen separately, and a later keyword overrides an earlier one of the
    // same kind. "differences" also limits the output to differences.
    for (const bvxParsedItem* k = item.firstChild(); k; k = k->next()) {
        switch (k->number) {
        case kReportList:
            report.Type = bvxReportGroup::FileList;
            break;
        case kReportCompare:
            report.Type = bvxReportGroup::Compare;
            break;
        case kReportDifferences:
            report.Type = bvxReportGroup::Compare;
            report.JustShowDifferences = true;
            break;
        case kReportHtml:
            report.Output = bvxReportGroup::OutputHTML;
            break;
        case kReportLog:
            report.Output = bvxReportGroup::OutputLog;
            break;
        case kReportText:
            report.Output = bvxReportGroup::OutputText;
            break;
        }
    }
}

bool CommandLine::Apply(const bvxParsedItem& item) {
    bvxCopyOptions& o = profile_.activeOptions();
    const bvxParsedItem* value = FirstValue(&item);
    // A missing letter or keyword is reported and the item skipped, but the parse goes on.
    if (LacksSubOptions(item)) {
        return true;
    }
    switch (item.number) {
    case kAttributes:
    case kOperations:
    case kLog:
    case kReset:
    case kIgnore:
    case kWarn:
    case kRegistry:
        ApplyFlags(item);
        break;
    case kBackup:
    case kRestore:
    // These reach Apply only when HandleProfileOptions left them in place, which means a second
    // profile was named.
    case kOpen:
        // Without a value the parser has already said what is missing.
        if (value != nullptr) {
            Error(kTextProfileAlreadySpecified);
        }
        break;
    case kMaintenance:
        if (item.findChild(kUnregisterDde) != nullptr) {
            unregister_ = true;
            // Returning false makes Parse stop at once, without applying later items or running
            // its final checks.
            return false;
        }
        break;
    case kDelete:
        ApplyDelete(item);
        break;
    case kCompression:
        for (const bvxParsedItem* k = item.firstChild(); k; k = k->next()) {
            // The last keyword decides.
            o.Compression = k->number == kCompressOn    ? bvxCopyOptions::CompressionOn
                            : k->number == kCompressOff ? bvxCopyOptions::CompressionOff
                                                        : bvxCopyOptions::CompressionIgnore;
        }
        break;
    case kFrom:
    case kTo:
        ApplyDateLimit(item);
        break;
    case kName: {
        const bvxParsedItem* keyword = item.firstChild();
        // -name: without a keyword means Relative, which is the same as "p".
        const std::int32_t number = keyword ? keyword->number : kNameFolder;
        profile_.nameMode = number == kNameContentsOnly ? bvxBackupProfile::RelativeMinusOne
                            : number == kNameWholePath  ? bvxBackupProfile::Absolute
                                                        : bvxBackupProfile::Relative;
        break;
    }
    case kLogName:
        if (value != nullptr) {
            o.Log = value->text;
        }
        break;
    case kLogSize:
        o.MaxLogSize = value != nullptr;
        if (value != nullptr) {
            o.MaxLogSizeValue = value->number;
        }
        break;
    case kRun:
        // -run: without a keyword means Standard. Otherwise the last keyword decides, and "ui"
        // also maps to Standard.
        o.UIMode = bvxCopyOptions::Standard;
        for (const bvxParsedItem* k = item.firstChild(); k; k = k->next()) {
            o.UIMode = k->number == kRunInvisible   ? bvxCopyOptions::Invisible
                       : k->number == kRunMinimized ? bvxCopyOptions::Minimized
                       : k->number == kRunConsole   ? bvxCopyOptions::CommandLine
                                                    : bvxCopyOptions::Standard;
        }
        break;
    case kSource:
    case kSourcePlus:
    case kSourceMinus:
        ApplySources(item);
        break;
    case kTarget:
        if (value != nullptr) {
            std::u16string path = value->text;
            // Unlike -s:, the target keeps no flag for "*.*". The pattern is only stripped before
            // the target is set.
            if (path.ends_with(u"*.*")) {
                path.resize(path.size() - 3);
            }
            TrimBlanksAndBackslashes(path);
            profile_.setTarget(path);
        }
        break;
    case kWild:
    case kWildPlus:
    case kWildMinus:
        for (const bvxParsedItem* v = item.firstChild(); v; v = v->next()) {
            (item.number == kWildMinus ? o.ExcludeWildcards : o.IncludeWildcards)
                .push_back(v->text);
        }
        break;
    case kReport:
        ApplyReport(item);
        break;
    case kReportName:
        if (value != nullptr) {
            profile_.reportOptions.Pathname = value->text;
        }
        break;
    case kOpenFile:
        // Each -openfile: starts again from the built-in open-file defaults. It turns the feature
        // on unless its last keyword is "off".
        profile_.otmOptions.applyBuiltInDefaults();
        profile_.otmOptions.UseOTM = true;
        for (const bvxParsedItem* k = item.firstChild(); k; k = k->next()) {
            profile_.otmOptions.UseOTM = k->number == kOpenFileOn;
        }
        break;
    case kOpenCache:
        profile_.otmOptions.Cache = value ? value->text : std::u16string();
        break;
    case kOpenCacheSize:
        profile_.otmOptions.CacheSizeMB = value ? value->number : 0;
        break;
    case kOpenWait:
        profile_.otmOptions.QuietTime = value ? value->number : 0;
        break;
    case kOpenTimeout:
        profile_.otmOptions.QuietTimeTimeout = value ? value->number : 0;
        break;
    case kDeleteBudget:
        ApplyDeleteBudget(item);
        break;
    case kScrub:
        // The scrub folder is set as the target. CheckScrub then makes sure no other target,
        // report, profile or source was given.
        if (value != nullptr) {
            std::u16string path = value->text;
            TrimBlanksAndBackslashes(path);
            profile_.setTarget(path);
        }
        break;
    case kRepair:
        profile_.scrubRepair = true;
        break;
    case kAsOf:
        // A date alone means the end of that day, as the backup held it then.
        if (value == nullptr || !TypedDateToFileTime(*value, true, profile_.restoreAsOf)) {
            Error(platform::Sprintf(kTextInvalidDateTime,
                                    {value != nullptr ? value->text : std::u16string()}));
        }
        break;
    default:
        break;
    }
    return true;
}

void CommandLine::CheckScrub() {
    // Without -scrub:, -repair is only an error, and the run mode is left unchanged.
    if (parser_.findItem(kScrub) == nullptr) {
        if (parser_.findItem(kRepair) != nullptr) {
            Error(kTextRepairWithoutScrub);
        }
        return;
    }
    if (backupOrRestoreGiven_ || parser_.findItem(kReport) != nullptr ||
        parser_.findItem(kTarget) != nullptr || !profile_.backupItems.empty()) {
        Error(kTextScrubWithOtherTask);
    }
    profile_.runMode = bvxBackupProfile::RunScrub;
}

// The order matters. The profile is reset before anything is applied, and the whole text is parsed
// before HandleProfileOptions runs, because opening a profile resets it.
bool CommandLine::Parse() {
    DefineOptions(parser_);
    profile_.resetToCleared();
    profile_.commandLineText = text_;
    profile_.readingCommandLine = true;

    std::size_t position = 0;
    while (position < text_.size()) {
        std::u16string error;
        const std::size_t before = position;
        // Each call reads from position onward and moves it past what it read. Failures are
        // recorded, and parsing goes on to the end of the text.
        if (!parser_.parse(text_, position, error)) {
            Error(error);
            // That option has had its message; it is not told again that
            // it lacks letters or keywords.
            failedItems_.insert(parser_.lastItem());
            // Moving one character past a failure that consumed nothing makes sure the loop ends.
            if (position == before) {
                ++position; // never stand still on the same character
            }
        }
    }

    // Item 0 gathers text that belongs to no option. Only its first piece is reported, and the
    // item is dropped so that Apply skips it.
    if (bvxParsedItem* loose = parser_.findItem(0)) {
        if (const bvxParsedItem* first = loose->firstChild()) {
            Error(platform::Sprintf(kTextUnknownOption, {first->text}));
        }
        parser_.removeItem(loose);
    }

    // This is counted before HandleProfileOptions removes -o:, -b: or -r:, so a command line that
    // only names a profile still counts as having items.
    const bool anyItem = parser_.itemCount() > 0;
    backupOrRestoreGiven_ =
        parser_.findItem(kBackup) != nullptr || parser_.findItem(kRestore) != nullptr;
    // RunCopy is the default run mode. -o:, -report:, -scrub: or an empty command line change it
    // later.
    profile_.runMode = bvxBackupProfile::RunCopy;
    profile_.startedFromCommandLine = true;
    if (HandleProfileOptions() == Step::EndTrue) {
        profile_.readingCommandLine = false;
        profile_.commandLineText = text_;
        return true;
    }

    for (const bvxParsedItem* item = parser_.firstItem(); item != nullptr; item = item->next()) {
        if (!Apply(*item)) {
            profile_.readingCommandLine = false;
            profile_.commandLineText = text_;
            return false;
        }
    }

    CheckScrub();
    // For an empty command line (or one of loose text only), the saved defaults are loaded, and
    // the parse counts as not started from the command line.
    if (!anyItem) {
        profile_.loadSavedDefaults();
        profile_.runMode = bvxBackupProfile::RunNone;
        profile_.startedFromCommandLine = false;
    }
    profile_.backupItems.normalise();
    profile_.readingCommandLine = false;
    profile_.commandLineText = text_;
    // A nonzero restoreAsOf is only valid when the restore direction was selected (-r:).
    if (profile_.restoreAsOf != 0 && !profile_.restoreDirection) {
        Error(kTextAsOfNeedsRestore);
    }
    // Errors are returned as false, and the profile is asked to show them. The fuzz test requires
    // a success to come with no errors.
    if (!profile_.errors.empty()) {
        profile_.requestErrorDisplay();
        return false;
    }
    return true;
}

} // namespace

bool parseCommandLine(bvxBackupProfile& profile, std::u16string_view text,
                      const bvOpenOtherDocument& openOtherDocument) {
    CommandLine commandLine(profile, text, openOtherDocument);
    return commandLine.Parse();
}

bool CommandLineAsksToUnregister(std::u16string_view text) {
    bvxBackupProfile scratch;
    scratch.newDocument();
    // This default-constructed handler is never called, because HandleProfileOptions calls
    // openOther_ only when it tests true.
    const bvOpenOtherDocument noOtherDocument; // the parse keeps a reference
    // A profile of many items would be read here only to be dropped, and
    // read again by the run.
    CommandLine commandLine(scratch, text, noOtherDocument, ProfileReading::Skip);
    commandLine.Parse();
    return commandLine.AskedToUnregister();
}

namespace {

// What the joining needs to know of an option's value.
struct ArgumentRule {
    std::u16string_view name; // without the switch character and the colon
    bool path = false;        // a file name, relative to the working folder
    bool list = false;        // values separated by ","
    bool date = false;        // read by the date reader straight from the text
};

// Options without a rule here have their values quoted only where the lexer would split them.
// Names match regardless of case.
constexpr ArgumentRule kArgumentRules[] = {
    {u"b", true, false, false},          {u"r", true, false, false},
    {u"o", true, false, false},          {u"s", true, true, false},
    {u"s+", true, true, false},          {u"s-", true, true, false},
    {u"d", true, false, false},          {u"logname", true, false, false},
    {u"reportname", true, false, false}, {u"opencache", true, false, false},
    {u"wild", false, true, false},       {u"wild+", false, true, false},
    {u"wild-", false, true, false},      {u"from", false, false, true},
    {u"to", false, false, true},         {u"scrub", true, false, false},
};

const ArgumentRule* RuleOf(std::u16string_view name) {
    // All leading "-" and "/" are stripped, so "--wild", "-wild" and "/wild" find the same rule.
    while (!name.empty() && (name.front() == u'-' || name.front() == u'/')) {
        name.remove_prefix(1);
    }
    for (const ArgumentRule& rule : kArgumentRules) {
        if (platform::EqualsNoCase(rule.name, name)) {
            return &rule;
        }
    }
    return nullptr;
}

// Values that the lexer would split or take for an option: anything but
// plain words and numbers.
bool NeedsQuotes(std::u16string_view value) {
    // An empty value is quoted so it is not lost. "a.txt" stays as it is, while "a b" or "C:\x"
    // are quoted.
    if (value.empty()) {
        return true;
    }
    for (char16_t c : value) {
        if (!platform::IsAlnum(c) && c != u'.' && c != u'_') {
            return true;
        }
    }
    return false;
}

std::u16string QuotedIfNeeded(std::u16string_view value) {
    return NeedsQuotes(value) ? quoteText(value) : std::u16string(value);
}

// Keywords, letters and numbers go as they are; what the lexer would split
// (a blank, a quotation mark, a backslash, a wildcard, a leading "/") is
// quoted.
std::u16string QuotedWhereSplit(std::u16string_view value) {
    const bool split = value.empty() || value[0] == u'/' ||
                       value.find_first_of(u" \t\"\\*?") != std::u16string_view::npos;
    return split ? quoteText(value) : std::u16string(value);
}

// "-name", "-name:value", "--name...", "/name" or "/name:value", where the
// name is made of letters, "+" and "-" only ("/home/me" is a host path, not
// an option).
bool IsOptionArgument(std::u16string_view argument) {
    if (argument.size() < 2 || (argument[0] != u'-' && argument[0] != u'/')) {
        return false;
    }
    // When there is no colon, find gives npos and npos - 1 as the length reaches to the end.
    // "/home/me" fails because its name holds "/", while "-s+:x" gives the name "s+".
    const std::u16string_view name = argument.substr(1, argument.find(u':') - 1);
    for (char16_t c : name) {
        if (!platform::IsAlpha(c) && c != u'+' && c != u'-') {
            return false;
        }
    }
    return !name.empty();
}

// The pieces of a list value, split at the commas outside quotation marks.
std::vector<std::u16string_view> SplitList(std::u16string_view value) {
    // Quotation marks toggle whether a comma splits, so a,"b,c" gives two pieces. There is always
    // at least one piece, and a trailing comma adds an empty one.
    std::vector<std::u16string_view> pieces;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == u'"') {
            quoted = !quoted;
        } else if (value[i] == u',' && !quoted) {
            pieces.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(value.substr(start));
    return pieces;
}

// A piece the user quoted ("C:\a b\*.*") stands for its contents.
std::u16string Unquoted(std::u16string_view piece) {
    if (piece.size() >= 2 && piece.front() == u'"' && piece.back() == u'"') {
        std::u16string text(piece);
        unquoteText(text);
        return text;
    }
    return std::u16string(piece);
}

// A path the user typed relative to the working folder ("backup", "./x",
// "src/*.*") as an absolute host path; program paths (C:\..., \\server\...)
// and absolute host paths stay as they are.
std::u16string AbsoluteTypedPath(const std::u16string& typed) {
    // A drive-letter path, a UNC path or one starting with "/" is returned as it is. Otherwise it
    // is joined to the working folder and normalised, so "./x" in "/home/u" gives "/home/u/x". If
    // the working folder cannot be read, the typed text is kept.
    const bool programPath =
        (typed.size() >= 2 && typed[1] == u':' && platform::IsAlpha(typed[0])) ||
        typed.starts_with(u"\\\\");
    if (typed.empty() || typed[0] == u'/' || programPath) {
        return typed;
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) {
        return typed;
    }
    const std::string host = (folder / platform::TextToHost(typed)).lexically_normal().string();
    return platform::HostToText(host);
}

// The value of an option as the parser must see it.
std::u16string CommandValue(const ArgumentRule* rule, std::u16string_view value) {
    // Values without a rule are quoted where they would split, and dates go through verbatim.
    // Other values are split into list pieces, unquoted, made absolute when they are paths, and
    // joined again with commas, each piece quoted if needed.
    if (rule == nullptr) {
        return QuotedWhereSplit(value);
    }
    if (rule->date) {
        return std::u16string(value);
    }
    std::u16string text;
    for (std::u16string_view piece :
         rule->list ? SplitList(value) : std::vector<std::u16string_view>{value}) {
        std::u16string content = Unquoted(piece);
        // A report named after the console goes to standard output, not to
        // a file of that name in the working folder.
        if (rule->path &&
            !(rule->name == u"reportname" && platform::EqualsNoCase(content, u"CON"))) {
            content = AbsoluteTypedPath(content);
        }
        if (!text.empty()) {
            text += u',';
        }
        text += QuotedIfNeeded(content);
    }
    return text;
}

} // namespace

// Each argument is appended with a blank between. For an option given without its value, the next
// plain argument is taken as that value. For example, "-b" followed by "daily.bu" gives -b and
// then the quoted absolute path.
std::u16string JoinArguments(int argc, char** argv, int first) {
    std::u16string text;
    // An option whose value comes as the next argument ("-b daily.bu", as
    // the scheduler writes it).
    const ArgumentRule* waiting = nullptr;
    for (int i = first; i < argc; ++i) {
        const std::u16string argument = platform::HostToText(argv[i]);
        if (!text.empty()) {
            text += u' ';
        }
        // The shell took the quotation marks away; they are put back where
        // the command text needs them, so "-s:C:\My Files\*.*" stays one value
        // while "-wild:*.txt,*.doc" stays two.
        if (IsOptionArgument(argument)) {
            const std::size_t colon = argument.find(u':');
            const std::u16string_view name = std::u16string_view(argument).substr(0, colon);
            const ArgumentRule* rule = RuleOf(name);
            // An option cancels any earlier one still waiting, so a valueless option never takes
            // another option as its value.
            waiting = nullptr;
            if (colon != std::u16string::npos && colon + 1 < argument.size()) {
                text += argument.substr(0, colon + 1) +
                        CommandValue(rule, std::u16string_view(argument).substr(colon + 1));
            } else {
                // "-s:" with nothing after the colon also counts as waiting for its value.
                text += argument;
                waiting = rule;
            }
        } else if (waiting != nullptr) {
            text += CommandValue(waiting, argument);
            waiting = nullptr;
        } else {
            text += QuotedWhereSplit(argument);
        }
    }
    return text;
}

// Walks the parser's definitions from firstDefinition, adding "-" before each text and ":" when
// the definition has the Colon mark.
std::vector<std::u16string> CommandLineOptionNames() {
    bvxTokenParser parser;
    DefineOptions(parser);
    std::vector<std::u16string> names;
    for (const bvxToken* option = parser.firstDefinition(); option != nullptr;
         option = option->next()) {
        names.push_back(u"-" + option->text +
                        ((option->marks & bvxToken::Colon) != 0 ? u":" : u""));
    }
    return names;
}

std::u16string ProgramPathOfArgument(const std::string& typed) {
    const std::u16string text = platform::HostToText(typed);
    // Any text whose second character is ":", or that starts with "\\", counts as a program path
    // already. Other text is made absolute (without normalising) and then converted. If that
    // fails, the typed text is converted as it is.
    if ((text.size() >= 2 && text[1] == u':') || text.starts_with(u"\\\\")) {
        return text;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(typed, error);
    return platform::FromHostPath(error ? typed : absolute.string());
}
