// brevanolith --print-log FILE.bul: a log's records in the terminal.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Writes every record of the log, oldest first, one tab-separated UTF-8 line
// each (time, level, type, message, source path and time, target path and
// time) to out, and what went wrong to errors. 0: the whole log was read;
// 1: some blocks were damaged (the rest is printed); 2: the file could not be
// opened or is no log.
int PrintLogFile(std::u16string_view path, std::FILE* out, std::FILE* errors);

struct bvxLogEntry;

// One record as its line (with its line end), made field by field.
std::string RecordLine(const bvxLogEntry& entry);

// Appends the lines of many records, each the one RecordLine makes, in a
// fraction of the time: what records share (a path's folder, a message, the
// minute of a time, the names of levels and types) is made once and kept.
class bvxRecordLines {
public:
    bvxRecordLines();
    ~bvxRecordLines();
    bvxRecordLines(const bvxRecordLines&) = delete;
    bvxRecordLines& operator=(const bvxRecordLines&) = delete;

    void Append(const bvxLogEntry& entry, std::string& out);

private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

// The terminal command: one argument, a log file's host or program path.
int PrintLogCommand(const std::vector<std::string>& arguments);
