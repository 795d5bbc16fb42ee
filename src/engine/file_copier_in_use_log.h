// The run's own log file among the files it copies. While the run writes
// its log the file is open and changing, so it is taken out of both trees
// before the copy and copied on its own at the end, with the log suspended
// (closed, its new events held in memory) for that moment.
#pragma once

#include <cstdint>
#include <string>

class bvxBrevanolithEngineForWorker;
class bvxDirectory;
class bvxFileList;

class bvxLogFileCopy {
public:
    void Reset();
    // After the orphans are deleted and before the files are copied.
    void TakeOutOfCopy(bvxDirectory& sourceTree, bvxDirectory* targetTree,
                       const bvxFileList& workingList, bvxBrevanolithEngineForWorker& run);
    // After the copy, unless the run is stopping.
    void CopyInUseLog(bvxBrevanolithEngineForWorker& run);

    bool found = false;
    std::u16string sourcePath;
    std::u16string targetPath;
    std::u16string sourceRoot;
    std::u16string targetRoot;
    std::u16string mappingRoot;
    std::uint32_t itemFlag = 0;
    int status = 0; // 1 new, 2 matching, 3 updated, 4 orphan
    std::int64_t size = 0;
};
