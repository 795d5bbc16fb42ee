// The hooks a run gives its trees: the selection filter, progress into the
// run's found counters (and its stop request back), and scan errors into
// the run's log.
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <string_view>

class bvxBrevanolithEngineForWorker;
class bvxDirectory;

void SetSourceHooks(bvxDirectory& tree, bvxBrevanolithEngineForWorker& run);
void SetTargetHooks(bvxDirectory& tree, bvxBrevanolithEngineForWorker& run);
// The run's login question and its scan errors for the side, for a tree
// that connects network shares.
void SetLoginHooks(bvxDirectory& tree, bvxBrevanolithEngineForWorker& run, bool targetSide);

// The target tree's own progress and error hooks (the run as context), for a
// target scan whose hooks are relayed from another thread.
int TargetScanProgress(void* run, std::u16string_view path, bool isFile, int reserved,
                       std::int64_t size);
int TargetScanError(void* run, std::uint32_t buttons, platform::ErrorCode code, int actionText,
                    std::u16string_view path, std::u16string_view secondPath);
