// Where the profile file code reports to the layers above it.
#pragma once

#include <functional>
#include <string_view>

// Called after a profile was saved, with the history event's text and the
// profile's path; the history log (in a layer above) registers itself here.
using bvxProfileSaveRecorder =
    std::function<void(std::u16string_view eventText, std::u16string_view path)>;
void SetProfileSaveRecorder(bvxProfileSaveRecorder recorder);

// The number of temporary names a save tries beside the profile.
inline constexpr int kTemporaryNameAttempts = 1000;
