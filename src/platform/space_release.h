// The space of deleted files, given back on background threads.
//
// Freeing a file's blocks can wait on the device: on a volume mounted with
// online discard, the file system discards every extent before the delete
// returns. A run that replaces or deletes thousands of files would spend most
// of its time there. A file deleted with SpaceRelease::Background loses its
// name at once, but an open handle keeps its blocks until a background
// thread closes it; the waiting happens there, several deletes at a time.
#pragma once

#include "platform/unique_descriptor.h"

namespace platform {

enum class SpaceRelease { Now, Background };

// Closes fd, a handle of a file whose last name is gone, on a background
// thread (at once when too many are waiting already).
void CloseInBackground(UniqueDescriptor fd);

// Waits until every handle given to CloseInBackground is closed, so that
// the space of the deleted files is free again. Answers whether any was
// still open: a write that found the disk full may then succeed on a retry.
bool AwaitReleasedSpace();

// For the platform's own writes and creates that failed with errno value
// error: whether to try once more, because the disk was full only of space
// still on its way back (AwaitReleasedSpace). retried starts false and keeps
// a second failure from waiting again.
bool RetryWhenFull(int error, bool& retried);

} // namespace platform
