/*
 * Lists the copies a backup keeps of a path. The path is trimmed of trailing backslashes and its
 * version root is looked up. ListVersions then collects the copies of the part below that root.
 * Each copy is printed as one tab-separated line. The exit status is 1 when no copy has a kept
 * time, 2 for a wrong argument count, and 0 otherwise.
 */
#include "app/print_versions.h"

#include "app/command_line.h"
#include "engine/versions.h"
#include "fs/formatting.h"
#include "log/printable_text.h"

#include <algorithm>
#include <cstdio>

int PrintVersionsCommand(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        std::fprintf(stderr, "Usage: brevanolith --versions PATH\n");
        return 2;
    }
    std::u16string path = ProgramPathOfArgument(arguments[0]);
    // The loop stops at three characters, so a drive root such as "D:\" keeps its backslash while
    // "D:\data\\" becomes "D:\data".
    while (path.size() > 3 && path.back() == u'\\') {
        path.pop_back();
    }
    const std::u16string root = VersionRootOf(path);
    std::vector<bvxVersion> copies;
    // An empty root leaves copies empty, and that case is reported below as nothing kept.
    if (!root.empty()) {
        // The part after the root and its separator: root "D:\B" and path "D:\B\x\y" give "x\y",
        // while the root itself gives an empty relative path.
        const std::u16string relative =
            path.size() > root.size() ? path.substr(root.size() + 1) : std::u16string();
        ListVersions(root, relative, true, copies);
    }
    // A list holding only current copies, or nothing at all, counts as no earlier version.
    if (std::none_of(copies.begin(), copies.end(),
                     [](const bvxVersion& copy) { return copy.keptAt != 0; })) {
        std::fprintf(stderr, "The backup keeps no earlier version of %s.\n",
                     PrintablePath(path).c_str());
        return 1;
    }
    // Modified, size, when it was kept ("current" for the current copy), the
    // file's path in the backup, and where this copy of it lies.
    for (const bvxVersion& copy : copies) {
        // The file's path in the backup is rebuilt from the root; copy.path is where this
        // particular copy lies. The temporaries behind each c_str() last until printf returns.
        const std::u16string file = root + u"\\" + copy.relativePath;
        std::printf(
            "%s\t%lld\t%s\t%s\t%s\n",
            PrintableText(FormatDisplayDateTime(copy.modified), bvxLineBreaks::Escaped).c_str(),
            static_cast<long long>(copy.size),
            copy.keptAt == 0
                ? "current"
                : PrintableText(FormatDisplayDateTime(copy.keptAt), bvxLineBreaks::Escaped).c_str(),
            PrintablePath(file).c_str(), PrintablePath(copy.path).c_str());
    }
    return 0;
}
