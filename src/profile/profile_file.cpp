/*
 * Writes a backup profile as keyword text, reads it back, and opens and saves profile files.
 * ProfileTextWriter emits the sections in a fixed order and takes the copy options row by row from
 * the shared option table, leaving out switches that are off and numbers at their default.
 * ProfileTextReader works one token ahead and dispatches on each top-level keyword. Text it does
 * not know is skipped to the next ";" and turns the result into a warning, while a scanner error
 * fails the read and falls back to saved defaults. Saving writes a byte-order mark and the text to
 * a new temporary file beside the profile, flushes it, carries over the old file's security and
 * renames it over the old profile.
 */
#include "profile/profile_file.h"

#include "fs/text_file.h"
#include "log/history/history.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/security.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "profile/copy_option_table.h"
#include "profile/path_rules.h"
#include "profile/texts.h"
#include "profile/token_parser.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

// Decimal text as std::to_string gives it, with a leading '-' for negative values.
std::u16string Number(std::int64_t value) {
    return platform::AsciiToText(std::to_string(value));
}

// Gives year/month/day hour:minute:second, with month, day, minute and second padded to two
// digits; ReadStamp parses the same layout. A time that cannot be converted is written with a
// default SystemTime's fields rather than failing.
std::u16string StampText(platform::FileTime time) {
    platform::SystemTime fields;
    if (!platform::FileTimeToSystemTime(time, fields)) {
        fields = platform::SystemTime();
    }
    return platform::Sprintf(
        u"%d/%02d/%02d %d:%02d:%02d",
        {fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.second});
}

// The profile text is put together here and written in pieces, without the
// writer's formatting limit, so that no long comment or path is cut.
class ProfileTextWriter {
public:
    explicit ProfileTextWriter(bvxFileWriter& writer) : writer_(writer) {}

    // Pieces go straight to the writer; writeProfileText looks at the writer's last error once,
    // after everything is written.
    void Put(std::u16string_view text) { writer_.Write(text); }

    // The keyword before the opening "(" is put by the caller. Each table row writes at most one
    // line, so the reader must start each block from cleared options, as its OptionBlock does.
    void OptionBlock(const bvxCopyOptions& o) {
        Put(u"(\n");
        for (const bvxCopyOptionRow& row : CopyOptionRows()) {
            Option(row, o);
        }
        Put(u"\t);\n");
    }

    void ReportBlock(const bvxReportGroup& r) {
        Put(u"ReportOptions(\n");
        // Any type other than Compare is written as FileList, and any output other than HTML or
        // Text is written as Log.
        Put(r.Type == bvxReportGroup::Compare ? u"\tType=Compare;\n" : u"\tType=FileList;\n");
        if (r.Output == bvxReportGroup::OutputHTML) {
            Put(u"\tOutput=HTML;\n");
        } else if (r.Output == bvxReportGroup::OutputText) {
            Put(u"\tOutput=Text;\n");
        } else {
            Put(u"\tOutput=Log;\n");
        }
        Flag(r.AutoOpenReport, u"AutoOpenReport");
        Flag(r.JustShowDifferences, u"JustShowDifferences");
        if (!r.Pathname.empty()) {
            Put(u"\tPathname=" + quoteText(r.Pathname) + u";\n");
        }
        Put(u"\t);\n");
    }

    void OTMBlock(const bvxOTMOptions& otm) {
        Put(u"OTM(\n");
        // UseOTM is written False where the open-file copy is not available, whatever the profile
        // holds.
        Put(otm.UseOTM && kOpenFileCopyAvailable ? u"\tUseOTM=True;\n" : u"\tUseOTM=False;\n");
        Put(otm.UseDefaults ? u"\tUseDefaults=True;\n" : u"\tUseDefaults=False;\n");
        Put(u"\tCache=" + quoteText(otm.Cache) + u";\n");
        Put(u"\tCacheSizeMB=" + Number(otm.CacheSizeMB) + u";\n");
        Put(u"\tQuietTime=" + Number(otm.QuietTime) + u";\n");
        Put(u"\tQuietTimeTimeout=" + Number(otm.QuietTimeTimeout) + u";\n");
        Put(u"\t);\n");
    }

    // Normalises the list in place, so writing also changes the profile's list. The first entry
    // starts with a tab and a blank and the rest with a tab and a comma, before the sign and the
    // quoted path.
    void ItemList(bvxFileList& list) {
        list.normalise();
        for (std::size_t i = 0; i < list.count(); ++i) {
            const bvxFileItem& item = list.item(i);
            std::u16string path = item.path;
            if (item.allContents()) {
                // The reader strips this suffix again and sets AllContents.
                path += u"\\*.*";
            }
            Put(i == 0 ? u"\t " : u"\t,");
            Put(item.excluded() ? u"-" : u"+");
            Put(quoteText(path));
            Put(u"\n");
        }
        Put(u"\t;\n");
    }

private:
    // Mirrors the cases of ProfileTextReader::Option and reaches the option fields through the
    // row's member pointers.
    void Option(const bvxCopyOptionRow& row, const bvxCopyOptions& o) {
        switch (row.kind) {
        case bvxOptionKind::Switch:
            Flag(o.*row.flag, row.keyword);
            break;
        case bvxOptionKind::Choice:
            // A value with no name in the row writes nothing.
            if (const char16_t* name = OptionValueName(row, o.*row.number)) {
                Setting(row.keyword, name);
            }
            break;
        case bvxOptionKind::Level:
            // Level rows share one field; only the row whose value the field holds writes its
            // keyword.
            Flag(o.*row.number == row.value, row.keyword);
            break;
        case bvxOptionKind::DeleteBits:
            // Without the DeleteOn bit, none of the delete bits is written.
            if (o.DeleteDestination & bvxCopyOptions::DeleteOn) {
                Setting(row.keyword, DeleteDestinationText(o.DeleteDestination));
            }
            break;
        case bvxOptionKind::Date:
            if (o.*row.flag) {
                // Quoted so the reader receives the stamp as one token; when it is read back,
                // row.value gives the milliseconds.
                Setting(row.keyword, u"\"" + StampText(o.*row.time) + u"\"");
            }
            break;
        case bvxOptionKind::Wildcards:
            // Both lists go under one keyword: including *.doc and excluding *.tmp gives a "+"
            // entry and a "-" entry, each with its quoted pattern.
            if (!o.IncludeWildcards.empty() || !o.ExcludeWildcards.empty()) {
                std::u16string patterns;
                for (const std::u16string& pattern : o.IncludeWildcards) {
                    patterns += u" +" + quoteText(pattern);
                }
                for (const std::u16string& pattern : o.ExcludeWildcards) {
                    patterns += u" -" + quoteText(pattern);
                }
                Setting(row.keyword, patterns);
            }
            break;
        case bvxOptionKind::Limit:
            // Only a limit that is on is written, with its number in digits.
            if (o.*row.flag) {
                Setting(row.keyword, Number(o.*row.number));
            }
            break;
        case bvxOptionKind::Path:
            if (!o.Log.empty()) {
                Setting(row.keyword, quoteText(o.Log));
            }
            break;
        case bvxOptionKind::Number:
            // Profiles of the options' defaults read the same in a program
            // that knows no such keyword.
            if (o.*row.number != row.value) {
                // A value with a name in the row is written as that name, otherwise in digits.
                const char16_t* name = OptionValueName(row, o.*row.number);
                Setting(row.keyword,
                        name != nullptr ? std::u16string(name) : Number(o.*row.number));
            }
            break;
        }
    }

    // With neither Excluded nor TargetEqual it is plain On; the reader ORs these words back into
    // the same bits.
    static const char16_t* DeleteDestinationText(std::int16_t bits) {
        const bool excluded = (bits & bvxCopyOptions::DeleteExcluded) != 0;
        const bool targetEqual = (bits & bvxCopyOptions::DeleteTargetEqual) != 0;
        if (excluded && targetEqual) {
            return u"Excluded,TargetEqual";
        }
        return excluded ? u"Excluded" : (targetEqual ? u"TargetEqual" : u"On");
    }

    void Flag(bool on, std::u16string_view keyword) {
        if (on) {
            Put(u"\t");
            Put(keyword);
            Put(u";\n");
        }
    }

    // The value is put as given, so callers quote text themselves.
    void Setting(std::u16string_view keyword, std::u16string_view value) {
        Put(u"\t");
        Put(keyword);
        Put(u"=");
        Put(value);
        Put(u";\n");
    }

    bvxFileWriter& writer_;
};

bool Is(std::u16string_view token, std::u16string_view keyword) {
    return platform::EqualsNoCase(token, keyword);
}

bool StartsWithDigit(std::u16string_view text) {
    return !text.empty() && text[0] >= u'0' && text[0] <= u'9';
}

// Reads leading ASCII digits up to the first other character and clamps at 2147483647. For
// example, "12MB" gives 12, "99999999999" gives 2147483647, and text without a leading digit gives
// 0.
std::int32_t LeadingNumber(std::u16string_view text) {
    std::int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') {
            break;
        }
        value = value * 10 + (c - u'0');
        if (value > 0x7FFFFFFF) {
            return 0x7FFFFFFF;
        }
    }
    return static_cast<std::int32_t>(value);
}

// Built with an explicit length of one; a view from the literal alone would stop at the zero and
// be empty.
constexpr std::u16string_view kZeroCharacter(u"\0", 1);

// The reader keeps zero characters, so that a path holding one is refused
// rather than read as another path with a blank in its place. Elsewhere a
// zero character reads as a blank, as in every text file.
std::u16string UnquotedPath(std::u16string_view token) {
    std::u16string value(token);
    unquoteText(value);
    return value;
}

std::u16string Unquoted(std::u16string_view token) {
    std::u16string value = UnquotedPath(token);
    std::replace(value.begin(), value.end(), u'\0', u' ');
    return value;
}

// Lets a value that Unquoted would change, by turning its zero characters into blanks, be refused
// instead.
bool HoldsZeroCharacter(std::u16string_view text) {
    return text.find(kZeroCharacter) != std::u16string_view::npos;
}

// The lenient reader. `token_` is always the next token not yet taken.
class ProfileTextReader {
public:
    // Reads into the given profile from the scanner; name_ is only used in messages.
    ProfileTextReader(bvxBackupProfile& profile, bvxFileScanner& scanner, std::u16string_view name)
        : profile_(profile), scanner_(scanner), name_(name) {}

    bvxProfileResult Read();

private:
    // Tokens that are a lone zero character are passed over; Read has the scanner keep such
    // characters.
    void Advance() {
        do {
            token_ = scanner_.ReadToken();
        } while (token_ == kZeroCharacter);
    }
    bool Failed() const {
        // End of file is not a failure; any other scanner error is.
        return scanner_.LastError() != 0 && scanner_.LastError() != platform::kErrorHandleEof;
    }
    // Needs both an empty token and a scanner error, so the last token read before the end is
    // still handled.
    bool AtEnd() const { return token_.empty() && scanner_.LastError() != 0; }
    bool Stop() const { return Failed() || AtEnd(); }
    // Skips to the next ";" (or also ")"), leaving it as the next token.
    void SkipTo(bool orParenthesis) {
        // Also stops at the end of input, so callers look at Stop() or the token afterwards.
        while (!Stop() && token_ != u";" && !(orParenthesis && token_ == u")")) {
            Advance();
        }
    }
    // Takes "=" when it is next.
    bool TakeEquals() {
        if (token_ != u"=") {
            return false;
        }
        Advance();
        return true;
    }

    int OptionBlock(bvxCopyOptions& options, bool& closed);
    // One option after its keyword; false when it is not as this reader
    // knows it (the block reads on after the next ";").
    bool Option(const bvxCopyOptionRow& row, bvxCopyOptions& options);
    bool Choice(const bvxCopyOptionRow& row, std::int32_t& field);
    bool DeleteDestination(std::int16_t& bits);
    bool Wildcards(bvxCopyOptions& options);
    int ItemList(bvxFileList& list);
    bool ReportBlock();
    bool OTMBlock();
    bool Targets();
    bool ReadStamp(std::u16string_view quoted, int milliseconds, platform::FileTime& time);

    bvxBackupProfile& profile_;
    bvxFileScanner& scanner_;
    std::u16string name_;
    std::u16string token_;
    // Failure text set by OptionBlock and ItemList, which Read returns with the failed result.
    std::u16string message_;
};

// Parses the layout StampText writes: six numbers, with "/" after the first two and ":" after the
// fourth and fifth, and nothing required between day and hour. A token not starting with a digit,
// or a wrong separator, gives false and leaves time untouched.
bool ProfileTextReader::ReadStamp(std::u16string_view quoted, int milliseconds,
                                  platform::FileTime& time) {
    const std::u16string text = Unquoted(quoted);
    std::size_t at = 0;
    auto next = [&]() {
        const BasicToken token = ScanBasicToken(text, at);
        at = token.end;
        return std::u16string_view(text).substr(token.begin, token.end - token.begin);
    };
    int fields[6] = {};
    // Entry i is the separator after field i; the zero after the day means no separator is checked
    // there.
    static const char16_t kSeparators[] = {u'/', u'/', 0, u':', u':'};
    for (int i = 0; i < 6; ++i) {
        const std::u16string_view number = next();
        if (!StartsWithDigit(number)) {
            return false;
        }
        fields[i] = LeadingNumber(number);
        if (i < 5 && kSeparators[i] != 0 && next() != std::u16string_view(&kSeparators[i], 1)) {
            return false;
        }
    }
    // The field after the month is always 0 and is not taken from the text.
    const platform::SystemTime when{fields[0], fields[1], 0,         fields[2],
                                    fields[3], fields[4], fields[5], milliseconds};
    // Only simple ranges are checked, so day 31 passes for any month; anything further is left to
    // SystemTimeToFileTime.
    if (when.month < 1 || when.month > 12 || when.day < 1 || when.day > 31 || when.hour > 23 ||
        when.minute > 59 || when.second > 59) {
        return false;
    }
    return platform::SystemTimeToFileTime(when, time);
}

int ProfileTextReader::OptionBlock(bvxCopyOptions& o, bool& closed) {
    // Cleared first, so an option the block leaves out is off, matching a writer that leaves out
    // options that are off.
    o.resetToCleared();
    closed = false;
    bool unrecognized = false;
    // An unknown keyword, or a value Option refuses, marks the block a warning, and reading
    // resumes at the next ";" or ")". closed tells the caller whether ")" was reached.
    while (!Stop()) {
        if (token_ == u")") {
            Advance();
            closed = true;
            break;
        }
        if (token_ == u";") {
            Advance();
            continue;
        }
        const std::u16string keyword = token_;
        Advance();
        const auto rows = CopyOptionRows();
        // Table rows match case-insensitively, and the first matching row is used.
        const auto row = std::find_if(rows.begin(), rows.end(), [&keyword](const auto& candidate) {
            return Is(keyword, candidate.keyword);
        });
        if (row == rows.end() || !Option(*row, o)) {
            unrecognized = true;
            SkipTo(true);
        }
    }
    // Only a scanner error fails the block; input that simply ends leaves closed false.
    if (Failed()) {
        message_ = platform::Sprintf(
            kTextProfileCantBeOpened,
            {name_, scanner_.LastError(), platform::SystemErrorText(scanner_.LastError())});
        return kProfileFailed;
    }
    return unrecognized ? kProfileWarning : kProfileOk;
}

// A false return makes OptionBlock skip ahead; anything set before the failure stays set.
bool ProfileTextReader::Option(const bvxCopyOptionRow& row, bvxCopyOptions& o) {
    switch (row.kind) {
    case bvxOptionKind::Switch:
        o.*row.flag = true;
        return true;
    case bvxOptionKind::Level:
        o.*row.number = row.value;
        return true;
    case bvxOptionKind::Choice:
        return Choice(row, o.*row.number);
    case bvxOptionKind::DeleteBits:
        return DeleteDestination(o.DeleteDestination);
    case bvxOptionKind::Date: {
        platform::FileTime time = 0;
        // A Date needs "=" and a stamp that parses; on any failure neither the flag nor the time
        // changes.
        if (!TakeEquals() || Stop() || !ReadStamp(token_, row.value, time)) {
            return false;
        }
        Advance();
        o.*row.flag = true;
        o.*row.time = time;
        return true;
    }
    case bvxOptionKind::Wildcards:
        return Wildcards(o);
    case bvxOptionKind::Limit:
        // The flag is set before the value is checked, so a limit without a valid number is still
        // on, with whatever number the field already held.
        o.*row.flag = true;
        if (!TakeEquals() || !StartsWithDigit(token_)) {
            return false;
        }
        o.*row.number = LeadingNumber(token_);
        Advance();
        return true;
    case bvxOptionKind::Path: {
        if (!TakeEquals() || Stop()) {
            return false;
        }
        // The log path is only checked, not normalized, and on refusal the previous log path
        // stays.
        const std::u16string path = UnquotedPath(token_);
        if (!IsAcceptablePath(path)) {
            return false;
        }
        o.Log = path;
        Advance();
        return true;
    }
    case bvxOptionKind::Number: {
        if (!TakeEquals() || Stop()) {
            return false;
        }
        // A name from the row is taken first; otherwise digits up to row.maximum are taken. With
        // maximum 5, "3" is taken and "9" refused, and because LeadingNumber clamps, an overlong
        // number is refused rather than wrapped.
        const auto name =
            std::find_if(row.names.begin(), row.names.end(),
                         [this](const bvxOptionName& n) { return Is(token_, n.name); });
        std::int32_t value = 0;
        if (name != row.names.end()) {
            value = name->value;
        } else if (StartsWithDigit(token_) && LeadingNumber(token_) <= row.maximum) {
            value = LeadingNumber(token_);
        } else {
            return false;
        }
        o.*row.number = value;
        Advance();
        return true;
    }
    }
    return false;
}

bool ProfileTextReader::Choice(const bvxCopyOptionRow& row, std::int32_t& field) {
    // An option that is always written must name a value this reader knows;
    // the others pass over a value of a later version.
    const bool required = row.fallback != nullptr;
    if (!TakeEquals()) {
        return !required;
    }
    if (!required && (Stop() || token_ == u";")) {
        return true;
    }
    const auto name = std::find_if(row.names.begin(), row.names.end(),
                                   [this](const bvxOptionName& n) { return Is(token_, n.name); });
    if (name != row.names.end()) {
        field = name->value;
    } else if (required) {
        return false;
    }
    Advance();
    return true;
}

// A bare keyword sets exactly DeleteOn and drops the other bits. After "=", words OR into the bits
// and Off clears all seen before it. From cleared options, "Excluded,TargetEqual" sets three bits
// while "On,Off" leaves 0. Commas are stepped over; any other word is malformed.
bool ProfileTextReader::DeleteDestination(std::int16_t& bits) {
    if (!TakeEquals()) {
        bits = bvxCopyOptions::DeleteOn;
        return true;
    }
    while (!Stop() && token_ != u";" && token_ != u")") {
        if (Is(token_, u"Off")) {
            bits = 0;
        } else if (Is(token_, u"Excluded")) {
            bits |= bvxCopyOptions::DeleteOn | bvxCopyOptions::DeleteExcluded;
        } else if (Is(token_, u"TargetEqual")) {
            bits |= bvxCopyOptions::DeleteOn | bvxCopyOptions::DeleteTargetEqual;
        } else if (Is(token_, u"On")) {
            bits |= bvxCopyOptions::DeleteOn;
        } else if (token_ != u",") {
            return false;
        }
        Advance();
    }
    return true;
}

// Each pattern is "+" or "-" followed by a quoted token, and commas between entries are optional.
// Patterns are appended, so a repeated keyword adds to the lists.
bool ProfileTextReader::Wildcards(bvxCopyOptions& o) {
    if (!TakeEquals()) {
        return false;
    }
    while (!Stop() && token_ != u";" && token_ != u")") {
        if (token_ == u",") {
            Advance();
            continue;
        }
        const bool include = token_ == u"+";
        if (!include && token_ != u"-") {
            return false;
        }
        Advance();
        if (Stop() || token_.empty() || token_[0] != u'"') {
            return false;
        }
        (include ? o.IncludeWildcards : o.ExcludeWildcards).push_back(Unquoted(token_));
        Advance();
    }
    return true;
}

// Without "=", the list is skipped to ";" or ")" as a warning; a leading comma is tolerated.
int ProfileTextReader::ItemList(bvxFileList& list) {
    bool unrecognized = false;
    if (!TakeEquals()) {
        SkipTo(true);
        return kProfileWarning;
    }
    if (token_ == u",") {
        Advance();
    }
    // Added at the end all at once: one by one, each would move the items
    // after its place in the list.
    std::vector<std::pair<std::u16string, std::uint32_t>> items;
    platform::ManyHostPaths hostPaths;
    while (!Stop() && token_ != u";") {
        // Each entry is an optional sign and a path; "-" marks it excluded, while "+" or no sign
        // includes it.
        std::uint32_t flags = 0;
        if (token_ == u"-") {
            flags |= bvxFileItem::Excluded;
            Advance();
        } else if (token_ == u"+") {
            Advance();
        }
        if (Stop()) {
            break;
        }
        // A profile written by hand may name host paths (/home/me/*.*).
        std::u16string path = hostPaths.AcceptTypedPath(UnquotedPath(token_));
        // For example, C:\Data\*.* becomes C:\Data flagged AllContents, the form the writer turns
        // back into the \*.* suffix.
        if (path.size() > 3 && path.ends_with(u"\\*.*")) {
            path.resize(path.size() - 4);
            flags |= bvxFileItem::AllContents;
        }
        std::u16string normal;
        // The first entry that does not normalize ends the list with a warning; the entries before
        // it are still added.
        if (!NormalizeItemPath(path, normal)) {
            unrecognized = true;
            SkipTo(true);
            break;
        }
        Advance();
        // A path naming only a server is dropped without a warning.
        if (!IsServerOnlyPath(normal)) {
            items.emplace_back(std::move(normal), flags);
        }
        if (token_ == u",") {
            Advance();
        }
    }
    list.addAll(std::move(items));
    // Items read before a scanner error are already in the list when the failure is returned.
    if (Failed()) {
        message_ = platform::Sprintf(kTextProfileItemsCorrupt, {profile_.pathName});
        return kProfileFailed;
    }
    return unrecognized ? kProfileWarning : kProfileOk;
}

// Appends to profile_.targets and keeps any already there. Each path is converted from host form
// and must pass IsAcceptablePath; the first that fails stops the list, with the earlier ones
// already added.
bool ProfileTextReader::Targets() {
    if (!TakeEquals()) {
        return false;
    }
    while (!Stop() && token_ != u";") {
        const std::u16string path = platform::AcceptTypedPath(UnquotedPath(token_));
        if (!IsAcceptablePath(path)) {
            return false;
        }
        profile_.targets.push_back(path);
        Advance();
        if (token_ == u",") {
            Advance();
        }
    }
    return true;
}

// Resets the report options even when the block is malformed. AutoOpenReport and
// JustShowDifferences are bare flags; every other setting needs "=" and a known value, and the
// first unknown one abandons the block.
bool ProfileTextReader::ReportBlock() {
    bvxReportGroup& report = profile_.reportOptions;
    report.resetToCleared();
    if (token_ != u"(") {
        return false;
    }
    Advance();
    while (!Stop()) {
        if (token_ == u")") {
            Advance();
            return true;
        }
        if (token_ == u";") {
            Advance();
            continue;
        }
        if (Is(token_, u"AutoOpenReport")) {
            report.AutoOpenReport = true;
            Advance();
            continue;
        }
        if (Is(token_, u"JustShowDifferences")) {
            report.JustShowDifferences = true;
            Advance();
            continue;
        }
        const std::u16string keyword = token_;
        Advance();
        if (!TakeEquals()) {
            return false;
        }
        if (Is(keyword, u"Type") && Is(token_, u"FileList")) {
            report.Type = bvxReportGroup::FileList;
        } else if (Is(keyword, u"Type") && Is(token_, u"Compare")) {
            report.Type = bvxReportGroup::Compare;
        } else if (Is(keyword, u"Output") && Is(token_, u"Text")) {
            report.Output = bvxReportGroup::OutputText;
        } else if (Is(keyword, u"Output") && Is(token_, u"HTML")) {
            report.Output = bvxReportGroup::OutputHTML;
        } else if (Is(keyword, u"Output") && Is(token_, u"Log")) {
            report.Output = bvxReportGroup::OutputLog;
        } else if (Is(keyword, u"Pathname") && !token_.empty() && token_[0] == u'"' &&
                   !HoldsZeroCharacter(token_)) {
            report.Pathname = Unquoted(token_);
        } else {
            return false;
        }
        Advance();
    }
    // Input ending before ")" counts as unrecognized.
    return false;
}

// Starts from the built-in OTM defaults, so settings the block omits keep them.
bool ProfileTextReader::OTMBlock() {
    bvxOTMOptions& otm = profile_.otmOptions;
    otm.resetToCleared();
    otm.applyBuiltInDefaults();
    if (token_ != u"(") {
        return false;
    }
    Advance();
    bool recognizedAll = true;
    // Unlike in ReportBlock, an unknown setting only skips to ";" and the block reads on; it just
    // makes the result false.
    while (!Stop()) {
        if (token_ == u")") {
            Advance();
            return recognizedAll;
        }
        if (token_ == u";") {
            Advance();
            continue;
        }
        const std::u16string keyword = token_;
        Advance();
        // The "=" is optional here, so "UseOTM True;" reads like "UseOTM=True;".
        TakeEquals();
        bool recognized = true;
        if (Is(keyword, u"UseOTM") || Is(keyword, u"UseDefaults")) {
            bool& field = Is(keyword, u"UseOTM") ? otm.UseOTM : otm.UseDefaults;
            // Case does not matter, so "True" as the writer puts it matches.
            if (Is(token_, u"true")) {
                field = true;
            } else if (Is(token_, u"false")) {
                field = false;
            } else {
                recognized = false;
            }
        } else if (Is(keyword, u"Cache")) {
            recognized = !token_.empty() && token_[0] == u'"' && !HoldsZeroCharacter(token_);
            if (recognized) {
                otm.Cache = Unquoted(token_);
            }
        } else if (Is(keyword, u"CacheSizeMB") || Is(keyword, u"QuietTime") ||
                   Is(keyword, u"QuietTimeTimeout")) {
            recognized = StartsWithDigit(token_);
            if (recognized) {
                const std::int32_t value = LeadingNumber(token_);
                if (Is(keyword, u"CacheSizeMB")) {
                    otm.CacheSizeMB = value;
                } else if (Is(keyword, u"QuietTime")) {
                    otm.QuietTime = value;
                } else {
                    otm.QuietTimeTimeout = value;
                }
            }
        } else if (Is(keyword, u"Drives")) {
            // Drives is passed over as a whole, up to ";" or ")", and is not counted as unknown.
            SkipTo(true);
            continue;
        } else {
            recognized = false;
        }
        if (recognized) {
            Advance();
        } else {
            recognizedAll = false;
            SkipTo(false);
        }
    }
    return false;
}

bvxProfileResult ProfileTextReader::Read() {
    // Starts from the built-in defaults, so anything the text leaves out keeps them.
    profile_.applyBuiltInDefaults();
    profile_.isNew = false;
    scanner_.SetKeepZeroCharacters(true);
    Advance();
    // Empty input reads as a profile of built-in defaults with no warning.
    if (AtEnd() && !Failed()) {
        return {kProfileOk, u""};
    }
    // A byte-order mark that reached us as a character of its own.
    if (token_ == u"?" || token_ == u"\uFEFF") {
        Advance();
    }
    // Anything else where the start keyword should be fails the read with a not-a-profile message,
    // and there is no fall-back to saved defaults.
    if (!Failed() && !Is(token_, u"BrevanolithProfile")) {
        return {kProfileFailed, platform::Sprintf(kTextNotAProfile, {name_})};
    }
    Advance();
    // The start keyword's ";" and any extra ones are taken.
    while (token_ == u";") {
        Advance();
    }
    bool unrecognized = false;
    bool endMark = false;
    // Each turn takes one keyword and its value, until the end keyword, the end of input or a
    // scanner error.
    while (!Stop() && !endMark) {
        const std::u16string keyword = token_;
        Advance();
        bool recognized = true;
        // Both option blocks go through the same path, and each must open with "(".
        if (Is(keyword, u"BackupOptions") || Is(keyword, u"RestoreOptions")) {
            bvxCopyOptions& options =
                Is(keyword, u"BackupOptions") ? profile_.backupOptions : profile_.restoreOptions;
            if (token_ != u"(") {
                recognized = false;
            } else {
                Advance();
                bool closed = false;
                const int result = OptionBlock(options, closed);
                // A scanner error inside a block abandons the read and falls back to the saved
                // defaults. When this read is itself loading them, the guard in loadSavedDefaults
                // makes that the built-in ones.
                if (result == kProfileFailed) {
                    profile_.loadSavedDefaults();
                    return {kProfileFailed, message_};
                }
                if (result == kProfileWarning) {
                    unrecognized = true;
                }
                // A block whose input ran out before ")" counts as unrecognized.
                recognized = closed;
            }
        } else if (Is(keyword, u"Backup") || Is(keyword, u"Restore")) {
            const int result =
                ItemList(Is(keyword, u"Backup") ? profile_.backupItems : profile_.restoreItems);
            if (result == kProfileFailed) {
                profile_.loadSavedDefaults();
                return {kProfileFailed, message_};
            }
            if (result == kProfileWarning) {
                unrecognized = true;
            }
        } else if (Is(keyword, u"Target")) {
            recognized = Targets();
        } else if (Is(keyword, u"ReportOptions")) {
            recognized = ReportBlock();
        } else if (Is(keyword, u"Pathnames")) {
            // Pathnames needs "=" and one of three names; anything else is skipped as unknown and
            // keeps the previous mode.
            recognized = TakeEquals();
            if (recognized) {
                if (Is(token_, u"Relative")) {
                    profile_.nameMode = bvxBackupProfile::Relative;
                } else if (Is(token_, u"RelativeMinusOne")) {
                    profile_.nameMode = bvxBackupProfile::RelativeMinusOne;
                } else if (Is(token_, u"Absolute")) {
                    profile_.nameMode = bvxBackupProfile::Absolute;
                } else {
                    recognized = false;
                }
                if (recognized) {
                    Advance();
                }
            }
        } else if (Is(keyword, u"Comments")) {
            // The comment is taken from one token, and Unquoted turns any zero characters in it
            // into blanks.
            recognized = TakeEquals() && !Stop() && token_ != u";";
            if (recognized) {
                profile_.comments = Unquoted(token_);
                Advance();
            }
        } else if (Is(keyword, u"EndBrevanolithProfile")) {
            endMark = true;
        } else if (Is(keyword, u"OTM")) {
            recognized = OTMBlock();
        } else {
            // An empty token, as at the end of input, is not counted as unknown.
            recognized = keyword.empty();
        }
        if (!recognized) {
            unrecognized = true;
            // An unknown or malformed entry is skipped to its ";", and reading goes on with the
            // next keyword.
            SkipTo(false);
        }
        while (token_ == u";") {
            Advance();
        }
    }
    if (Failed()) {
        const platform::ErrorCode code = scanner_.LastError();
        profile_.loadSavedDefaults();
        return {kProfileFailed, platform::Sprintf(kTextProfileCantBeRead,
                                                  {name_, code, platform::SystemErrorText(code)})};
    }
    scanner_.Close();
    // Both lists are normalised once all entries are in, including those added by repeated Backup
    // or Restore keywords.
    profile_.backupItems.normalise();
    profile_.restoreItems.normalise();
    // A missing end keyword is reported ahead of unknown entries; both are warnings that keep what
    // was read.
    if (!endMark) {
        return {kProfileWarning, platform::Sprintf(kTextProfileEndMissing, {name_})};
    }
    if (unrecognized) {
        return {kProfileWarning, platform::Sprintf(kTextProfileUnrecognized, {name_})};
    }
    return {kProfileOk, u""};
}

// Everything before the last backslash, so C:\P\x gives C:\P; a path without a backslash gives an
// empty folder.
std::u16string FolderOf(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string_view::npos ? std::u16string()
                                              : std::u16string(path.substr(0, slash));
}

} // namespace

// Sections come in a fixed order ending with the end keyword; Comments, targets and item lists are
// left out when empty. Writing normalises both item lists.
bvxProfileResult bvxBackupProfile::writeProfileText(bvxFileWriter& writer) {
    ProfileTextWriter out(writer);
    out.Put(u"BrevanolithProfile;\n");
    if (!comments.empty()) {
        out.Put(u"\tComments=" + quoteText(comments) + u";\n");
    }
    out.Put(u"BackupOptions");
    out.OptionBlock(backupOptions);
    out.Put(u"RestoreOptions");
    out.OptionBlock(restoreOptions);
    out.ReportBlock(reportOptions);
    out.Put(u"Pathnames=");
    out.Put(nameMode == RelativeMinusOne ? u"RelativeMinusOne;\n"
            : nameMode == Absolute       ? u"Absolute;\n"
                                         : u"Relative;\n");
    out.OTMBlock(otmOptions);
    if (!targets.empty()) {
        out.Put(u"Target=" + quoteText(targets[0]) + u"\n");
        for (std::size_t i = 1; i < targets.size(); ++i) {
            out.Put(u"\t," + quoteText(targets[i]) + u"\n");
        }
        out.Put(u"\t;\n");
    }
    if (!backupItems.empty()) {
        out.Put(u"Backup=\n");
        out.ItemList(backupItems);
    }
    if (!restoreItems.empty()) {
        out.Put(u"Restore=\n");
        out.ItemList(restoreItems);
    }
    out.Put(u"EndBrevanolithProfile;\n\n");
    // Only the writer's last error is looked at, once all sections are written.
    if (const platform::ErrorCode code = writer.LastError(); code != 0) {
        return {kProfileFailed, platform::SystemErrorText(code)};
    }
    return {kProfileOk, u""};
}

bvxProfileResult bvxBackupProfile::readProfileText(bvxFileScanner& scanner,
                                                   std::u16string_view name) {
    ProfileTextReader reader(*this, scanner, name);
    return reader.Read();
}

// Clears the profile and sets pathName before opening, so on an open or size failure the profile
// is left cleared under that name.
bvxProfileResult bvxBackupProfile::openProfileFile(std::u16string_view path) {
    bvxDiskFile file;
    // A device or a FIFO given as a profile would be read for ever.
    file.SetOpenFlags(platform::kFlagRegularFileOnly);
    bvxFileScanner scanner(&file);
    isNew = false;
    resetToCleared();
    pathName = path;
    if (const platform::ErrorCode code = scanner.Open(path); code != 0) {
        return {kProfileFailed, platform::Sprintf(kTextErrorOpeningProfile,
                                                  {path, code, platform::SystemErrorText(code)})};
    }
    // The size limit is checked once the file is open; the message gives it in MiB, as
    // kMaxProfileBytes shifted right by 20.
    if (file.Size() > kMaxProfileBytes) {
        return {kProfileFailed,
                platform::Sprintf(kTextProfileTooLarge,
                                  {path, static_cast<int>(kMaxProfileBytes >> 20)})};
    }
    return readProfileText(scanner, path);
}

bvxProfileResult bvxBackupProfile::saveProfileFile(std::u16string_view path) {
    // Only a profile is replaced by a profile: a link, a folder, a device, a
    // FIFO or a socket at the path is refused, and so is a read-only profile.
    // A profile that is there hands its owner, group, access lists and
    // permissions on to the new one.
    std::optional<platform::SecurityDescriptor> previous;
    if (const platform::ErrorCode code = SecurityOfReplacedFile(path, previous); code != 0) {
        return {kProfileFailed, platform::SystemErrorText(code)};
    }
    const std::u16string folder = FolderOf(path);
    bvxDiskFile file;
    // Until it has the old profile's security, the new text is its
    // writer's alone.
    file.SetOpenFlags(previous ? platform::kFlagsOwnFile | platform::kFlagOwnerOnly
                               : platform::kFlagsOwnFile);
    std::u16string temporary;
    platform::ErrorCode code = platform::kErrorFileExists;
    // Tries BVTemp1.bu, BVTemp2.bu and so on in the profile's folder; a name that is taken gives
    // an exists error, and the next number is tried.
    for (int number = 1; number <= kTemporaryNameAttempts; ++number) {
        temporary = platform::Sprintf(u"%s\\BVTemp%d.bu", {folder, number});
        code = file.Open(temporary, bvxFile::CreateNew);
        if (code == 0) {
            break;
        }
        // Only a name that is taken is worth another try.
        if (code != platform::kErrorFileExists && code != platform::kErrorAlreadyExists) {
            break;
        }
    }
    // When every name was taken, code still holds the last exists error.
    if (code != 0) {
        return {kProfileFailed, platform::SystemErrorText(code)};
    }
    bvxFileWriter writer(&file);
    // The writer opens its file itself; the temporary file is already open,
    // so it is written directly, starting with the byte-order mark.
    static const unsigned char kByteOrderMark[] = {0xFF, 0xFE};
    std::uint32_t written = 0;
    // 0xFF 0xFE is the little-endian UTF-16 byte-order mark; the text is only written after the
    // mark succeeds.
    code = file.Write(kByteOrderMark, 2, written);
    bvxProfileResult result{kProfileOk, u""};
    if (code == 0) {
        result = writeProfileText(writer);
    } else {
        result = {kProfileFailed, platform::SystemErrorText(code)};
    }
    if (result.result == kProfileOk) {
        // The new text must be on the disk before it takes the old one's place.
        code = file.Flush();
        if (code == 0 && previous) {
            code = file.WriteSecurity(*previous);
            // A volume that keeps no access lists had none to carry.
            code = code == platform::kErrorNotSupported ? 0 : code;
        }
        if (code == 0) {
            code = file.Close();
        }
        if (code != 0) {
            result = {kProfileFailed, platform::SystemErrorText(code)};
        }
    }
    // On any failure the temporary file is closed and deleted, and the profile at path is not
    // touched.
    if (result.result != kProfileOk) {
        file.Close();
        platform::DeleteFile(temporary);
        return result;
    }
    // One rename replaces the old profile: at every moment the path holds
    // either the old profile or the new one.
    code = platform::MoveFile(temporary, path, platform::MoveMode::ReplaceExisting);
    if (code != 0) {
        platform::DeleteFile(temporary);
        return {kProfileFailed, platform::SystemErrorText(code)};
    }
    // Flushing the folder makes the rename itself durable.
    platform::FlushFolderOf(path);
    // RecordProfileSave is given isNew as it was before this save.
    RecordProfileSave(path, isNew);
    isNew = false;
    return {kProfileOk, u""};
}

// A warning still opens the document but is reported. Only a failure returns false, leaving the
// profile as openProfileFile left it.
bool bvxBackupProfile::openDocument(std::u16string_view path) {
    const bvxProfileResult result = openProfileFile(path);
    if (result.result != kProfileOk) {
        addError(result.result, result.result,
                 platform::FormatMessageText(result.result == kProfileFailed
                                                 ? kTextProfileNotOpened
                                                 : kTextProfileOpenedWithWarning,
                                             {path, result.message}));
        requestErrorDisplay();
    }
    if (result.result == kProfileFailed) {
        return false;
    }
    // After a good open, the profile counts as unmodified and a snapshot of it is taken.
    modifiedFlag = false;
    takeSnapshot();
    pathName = path;
    return true;
}

// Works like openDocument: warnings are reported but the save counts. On failure, the modified
// flag stays as it was.
bool bvxBackupProfile::saveDocument(std::u16string_view path) {
    const bvxProfileResult result = saveProfileFile(path);
    if (result.result != kProfileOk) {
        addError(result.result, result.result,
                 platform::FormatMessageText(result.result == kProfileFailed
                                                 ? kTextProfileNotSaved
                                                 : kTextProfileSavedWithWarning,
                                             {path, result.message}));
        requestErrorDisplay();
    }
    if (result.result == kProfileFailed) {
        return false;
    }
    modifiedFlag = false;
    takeSnapshot();
    return true;
}
