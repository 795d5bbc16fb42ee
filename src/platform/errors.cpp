/*
 * Turns host errno values into Windows error codes, keeps each thread's last code, and gives
 * English text for a code. TranslateErrno is a switch over errno with a context flag for the
 * values whose meaning depends on whether a file or a folder was meant. Anything it does not list
 * becomes the general failure code. The last error is a thread-local variable, so one thread's
 * SetLastError never shows in another thread's GetLastError. SystemErrorText searches a fixed
 * table in order and appends a line feed to the text it finds.
 */
#include "platform/errors.h"

#include "platform/text.h"

#include <cerrno>

namespace platform {

namespace {
// One value per thread, starting at success, so a thread that has set nothing reads 0.
thread_local ErrorCode lastError = kErrorSuccess;

// One row of the text table: a code and its fixed ASCII text, converted to program text on each
// lookup.
struct ErrorText {
    ErrorCode code;
    const char* text;
};

// Our own wording for every code the program can meet.
constexpr ErrorText kErrorTexts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough storage is available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough storage is available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {16, "The directory cannot be removed."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {22, "The device does not recognize the command."},
    {23, "Data error (cyclic redundancy check)."},
    {24, "The program issued a command but the command length is incorrect."},
    {25, "The drive cannot locate a specific area or track on the disk."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of "
         "the file."},
    {38, "Reached the end of the file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {51, "The remote computer is not available."},
    {53, "The network path was not found."},
    {54, "The network is busy."},
    {59, "An unexpected network error occurred."},
    {67, "The network name cannot be found."},
    {80, "The file exists."},
    {82, "The directory or file cannot be created."},
    {86, "The specified network password is not correct."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {110, "The system cannot open the device or file specified."},
    {111, "The file name is too long."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {121, "The semaphore timeout period has expired."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {145, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {203, "The system could not find the environment option that was entered."},
    {206, "The filename or extension is too long."},
    {222, "The file is a device, a pipe or a socket, not a regular file."},
    {223, "The file size exceeds the limit allowed and cannot be saved."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {288, "The file belongs to another user."},
    {299, "Only part of a read or write request was completed."},
    {681, "The file name is a symbolic link, which is not followed here."},
    {995, "The I/O operation has been aborted because of either a thread exit or an "
          "application request."},
    {997, "Overlapped I/O operation is in progress."},
    {998, "Invalid access to memory location."},
    {1003, "Cannot complete this function."},
    {1004, "Invalid flags."},
    {1006, "The volume for a file has been externally altered so that the opened file is no "
           "longer valid."},
    {1010, "The configuration registry key is invalid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1015, "The registry is corrupted."},
    {1016, "An I/O operation initiated by the registry failed unrecoverably."},
    {1017, "The system has attempted to load or restore a file into the registry, but the "
           "specified file is not in a registry file format."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1058, "The service cannot be started, either because it is disabled or because it has no "
           "enabled devices associated with it."},
    {1060, "The specified service does not exist as an installed service."},
    {1062, "The service has not been started."},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {1127, "While accessing the hard disk, a disk operation failed even after retries."},
    {1168, "Element not found."},
    {1200, "The specified device name is invalid."},
    {1201, "The device is not currently connected but it is a remembered connection."},
    {1222, "The network is not present or not started."},
    {1223, "The operation was canceled by the user."},
    {1307, "This security ID may not be assigned as the owner of this object."},
    {1308, "This security ID may not be assigned as the primary group of an object."},
    {1313, "A specified privilege does not exist."},
    {1314, "A required privilege is not held by the client."},
    {1326, "The user name or password is incorrect."},
    {1336, "The access control list (ACL) structure is invalid."},
    {1338, "The security descriptor structure is invalid."},
    {1392, "The file or directory is corrupted and unreadable."},
    {1393, "The disk structure is corrupted and unreadable."},
    {1460, "This operation returned because the timeout period expired."},
    {1500, "The event log file is corrupted."},
    {1501, "No event log file could be opened, so the event logging service did not start."},
    {1920, "The file cannot be accessed by the system."},
    {1921, "The name of the file cannot be resolved by the system."},
    {4390, "The file or directory is not a reparse point."},
    {4394, "The tag present in the reparse point buffer is invalid."},
    {6000, "The specified file could not be encrypted."},
    {6001, "The specified file could not be decrypted."},
    {6002, "The specified file is encrypted and the user does not have the ability to decrypt "
           "it."},
    {6003, "There is no valid encryption recovery policy configured for this system."},
    {6009, "The specified file is read only."},
    {6014, "The file system does not support encryption."},
    {6015, "Encryption is disabled on this machine."},
};
} // namespace

// The result depends only on errno and the context, never on which call failed. For example,
// ENOENT gives 2 in File context and 3 in Folder context, while ENOTDIR gives 3 in both.
ErrorCode TranslateErrno(int errnoValue, ErrnoContext context) {
    const bool folder = context == ErrnoContext::Folder;
    switch (errnoValue) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
        return folder ? kErrorPathNotFound : kErrorFileNotFound;
    // A component above the name is not a folder, so the path, not the file, is missing whatever
    // the context.
    case ENOTDIR:
        return kErrorPathNotFound;
    case EACCES:
    case EPERM:
        return kErrorAccessDenied;
    // EEXIST gives 80 for a file and 183 for a folder.
    case EEXIST:
        return folder ? kErrorAlreadyExists : kErrorFileExists;
    case ENOSPC:
    // An exhausted quota reads as a full disk, the same code as running out of space.
    case EDQUOT:
        return kErrorDiskFull;
    case ENAMETOOLONG:
        return kErrorFilenameExcedRange;
    case EXDEV:
        return kErrorNotSameDevice;
    // A busy mount point and a busy program image both become a sharing violation.
    case EBUSY:
    case ETXTBSY:
        return kErrorSharingViolation;
    // EDEADLK, and EAGAIN further down, both become a lock violation, the answer a non-blocking
    // lock attempt can get.
    case EDEADLK:
        return kErrorLockViolation;
    case EINVAL:
        return kErrorInvalidParameter;
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    // An ioctl the file does not know (ENOTTY) and a missing system call both count as
    // unsupported, like ENOTSUP.
    case ENOTTY:
    case ENOSYS:
        return kErrorNotSupported;
    case EROFS:
        return kErrorWriteProtect;
    // Every EIO is reported as a data error with the CRC code, whatever its cause on the device.
    case EIO:
        return kErrorCrc;
    case ENOMEM:
        return kErrorOutOfMemory;
    // The per-process and the system-wide descriptor limits share one code.
    case EMFILE:
    case ENFILE:
        return kErrorTooManyOpenFiles;
    case EBADF:
        return kErrorInvalidHandle;
    case ENOTEMPTY:
        return kErrorDirNotEmpty;
    // A folder met where a file was wanted answers access denied.
    case EISDIR:
        return kErrorAccessDenied;
    // Too many links in a path becomes the name-cannot-be-resolved code.
    case ELOOP:
        return kErrorCantResolveFilename;
    case EFBIG:
        return kErrorFileTooLarge;
    case EAGAIN:
        return kErrorLockViolation;
    // An interrupted call reads as an aborted operation.
    case EINTR:
        return kErrorOperationAborted;
    case EPIPE:
        return kErrorBrokenPipe;
    case ENXIO:
    // ENXIO, ENODEV and ENOMEDIUM all become not ready.
    case ENODEV:
        return kErrorNotReady;
    case ENOMEDIUM:
        return kErrorNotReady;
    case EMEDIUMTYPE:
        return kErrorWrongDisk;
    case ETIMEDOUT:
        return kErrorSemTimeout;
    // A host that is down or unreachable is a remote computer not available; a network that is
    // down or unreachable is no network.
    case EHOSTDOWN:
    case EHOSTUNREACH:
        return kErrorRemNotList;
    case ENETDOWN:
    case ENETUNREACH:
        return kErrorNoNetwork;
    case ECONNREFUSED:
    case ECONNRESET:
        return kErrorUnexpectedNetworkError;
    // A stale handle reads as a file altered under its open handle.
    case ESTALE:
        return kErrorBadfile;
    // ENODATA, as getxattr returns for an absent attribute, becomes element not found.
    case ENODATA:
        return kErrorNotFound;
    // ERANGE, as returned for a buffer too small for the answer, becomes insufficient buffer.
    case ERANGE:
        return kErrorInsufficientBuffer;
    case EILSEQ:
        return kErrorNoUnicodeTranslation;
    // EOVERFLOW shares the file-too-large code with EFBIG.
    case EOVERFLOW:
        return kErrorFileTooLarge;
    case ECANCELED:
        return kErrorCancelled;
    // EUCLEAN and EBADMSG both read as a corrupt file.
    case EUCLEAN:
        return kErrorFileCorrupt;
    case EBADMSG:
        return kErrorFileCorrupt;
    // Any errno not listed becomes the general failure code, never success.
    default:
        return kErrorGenFailure;
    }
}

// Reads only the calling thread's value.
ErrorCode GetLastError() {
    return lastError;
}

// Sets only the calling thread's value; other threads keep theirs.
void SetLastError(ErrorCode code) {
    lastError = code;
}

std::u16string SystemErrorText(ErrorCode code) {
    // A linear search in table order; the first row with the code wins.
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code) {
            // The line feed is added here and not stored in the table.
            return AsciiToText(entry.text) + u"\n";
        }
    }
    // An unknown code gives an empty string rather than a generic text, so callers can tell known
    // codes from unknown ones.
    return {};
}

} // namespace platform
