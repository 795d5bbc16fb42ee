// Named pipes and devices are never read or written as files: an open
// refuses them at once instead of waiting for the other end of a pipe, and
// the copier makes them again as nodes of their kind.
#include "platform/copy.h"
#include "platform/file.h"
#include "platform/text.h"
#include "support/scratch_folder.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testsupport::ScratchFolder;

TEST(SpecialFiles, OpeningOneNeverWaits) {
    ScratchFolder folder;
    const std::string pipe = folder.Host("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string host;
        Access access;
        Disposition disposition;
    };
    const Case cases[] = {
        {"pipe read", pipe, Access::Read, Disposition::OpenExisting},
        {"pipe write", pipe, Access::Write, Disposition::OpenExisting},
        {"pipe created always", pipe, Access::Write, Disposition::CreateAlways},
        {"device read", "/dev/null", Access::Read, Disposition::OpenExisting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto opening = std::async(std::launch::async, [&c] {
            File file;
            return file.Open(FromHostPath(c.host), c.access, c.disposition,
                             kFlagBackupSemantics | kFlagSequentialScan);
        });
        if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the open waits for the other end";
            // Give it one, so that the test can end.
            const int other = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
            opening.wait();
            ::close(other);
            continue;
        }
        EXPECT_NE(opening.get(), kErrorSuccess);
    }
}

TEST(SpecialFiles, AreMadeAgainAsTheirKind) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo(folder.Host("pipe").c_str(), 0640), 0);
    folder.WriteFile("replaced", "a file where the pipe goes");
    EXPECT_EQ(CreateSpecialLike(folder.Path(u"pipe"), folder.Path(u"new pipe")), kErrorSuccess);
    EXPECT_EQ(CreateSpecialLike(folder.Path(u"pipe"), folder.Path(u"replaced")), kErrorSuccess);
    for (const char* name : {"new pipe", "replaced"}) {
        struct stat st {};
        ASSERT_EQ(::lstat(folder.Host(name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name;
    }
    // Files, folders and links are copied otherwise.
    folder.WriteFile("file", "data");
    EXPECT_EQ(CreateSpecialLike(folder.Path(u"file"), folder.Path(u"other")), kErrorNotSupported);
}
