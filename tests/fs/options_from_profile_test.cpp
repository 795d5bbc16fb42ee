// The selection reads a profile's option set through its option names; this
// keeps the two in step.
#include "fs/file_selector.h"
#include "platform/file.h"
#include "profile/backup_profile.h"

#include <gtest/gtest.h>

TEST(OptionsFromProfile, SelectorReadsTheCopyOptions) {
    bvxCopyOptions options;
    options.NoHiddenFiles = true;
    options.CopyOfflineFiles = true;
    options.ToDate = true;
    options.ToDateValue = 1000;
    options.ExcludeWildcards = {u"*.tmp"};

    bvxFileSelector selector;
    selector.ConfigureFrom(options);
    EXPECT_EQ(selector.ExcludedAttributes(), platform::kAttrHidden);
    platform::FindData data;
    data.name = u"a.doc";
    data.lastWriteTime = 1001;
    EXPECT_EQ(selector.Select(u"C:\\a.doc", data), 0);
    data.lastWriteTime = 1000;
    EXPECT_EQ(selector.Select(u"C:\\a.doc", data), 1);
    data.name = u"a.tmp";
    EXPECT_EQ(selector.Select(u"C:\\a.tmp", data), 0);
}
