// Windows error codes on a POSIX system.
//
// Every platform operation answers with a Windows error code (0 for success)
// and also keeps it as the calling thread's last error. errno values become
// codes through one table, here and nowhere else. Nothing in this layer
// throws for a failure.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using ErrorCode = std::uint32_t;

// The codes the program meets, by their Windows numbers.
inline constexpr ErrorCode kErrorSuccess = 0;
inline constexpr ErrorCode kErrorInvalidFunction = 1;
inline constexpr ErrorCode kErrorFileNotFound = 2;
inline constexpr ErrorCode kErrorPathNotFound = 3;
inline constexpr ErrorCode kErrorTooManyOpenFiles = 4;
inline constexpr ErrorCode kErrorAccessDenied = 5;
inline constexpr ErrorCode kErrorInvalidHandle = 6;
inline constexpr ErrorCode kErrorNotEnoughMemory = 8;
inline constexpr ErrorCode kErrorInvalidData = 13;
inline constexpr ErrorCode kErrorOutOfMemory = 14;
inline constexpr ErrorCode kErrorInvalidDrive = 15;
inline constexpr ErrorCode kErrorCurrentDirectory = 16;
inline constexpr ErrorCode kErrorNotSameDevice = 17;
inline constexpr ErrorCode kErrorNoMoreFiles = 18;
inline constexpr ErrorCode kErrorWriteProtect = 19;
inline constexpr ErrorCode kErrorNotReady = 21;
inline constexpr ErrorCode kErrorBadCommand = 22;
inline constexpr ErrorCode kErrorCrc = 23;
inline constexpr ErrorCode kErrorBadLength = 24;
inline constexpr ErrorCode kErrorSeek = 25;
inline constexpr ErrorCode kErrorWriteFault = 29;
inline constexpr ErrorCode kErrorReadFault = 30;
inline constexpr ErrorCode kErrorGenFailure = 31;
inline constexpr ErrorCode kErrorSharingViolation = 32;
inline constexpr ErrorCode kErrorLockViolation = 33;
inline constexpr ErrorCode kErrorWrongDisk = 34;
inline constexpr ErrorCode kErrorHandleEof = 38;
inline constexpr ErrorCode kErrorHandleDiskFull = 39;
inline constexpr ErrorCode kErrorNotSupported = 50;
inline constexpr ErrorCode kErrorRemNotList = 51;
inline constexpr ErrorCode kErrorBadNetpath = 53;
inline constexpr ErrorCode kErrorNetworkBusy = 54;
inline constexpr ErrorCode kErrorUnexpectedNetworkError = 59;
inline constexpr ErrorCode kErrorBadNetName = 67;
inline constexpr ErrorCode kErrorFileExists = 80;
inline constexpr ErrorCode kErrorCannotMake = 82;
inline constexpr ErrorCode kErrorInvalidPassword = 86;
inline constexpr ErrorCode kErrorInvalidParameter = 87;
inline constexpr ErrorCode kErrorBrokenPipe = 109;
inline constexpr ErrorCode kErrorOpenFailed = 110;
inline constexpr ErrorCode kErrorBufferOverflow = 111;
inline constexpr ErrorCode kErrorDiskFull = 112;
inline constexpr ErrorCode kErrorCallNotImplemented = 120;
inline constexpr ErrorCode kErrorSemTimeout = 121;
inline constexpr ErrorCode kErrorInsufficientBuffer = 122;
inline constexpr ErrorCode kErrorInvalidName = 123;
inline constexpr ErrorCode kErrorDirNotEmpty = 145;
inline constexpr ErrorCode kErrorBadPathname = 161;
inline constexpr ErrorCode kErrorBusy = 170;
inline constexpr ErrorCode kErrorAlreadyExists = 183;
inline constexpr ErrorCode kErrorEnvVarNotFound = 203;
inline constexpr ErrorCode kErrorFilenameExcedRange = 206;
inline constexpr ErrorCode kErrorBadFileType = 222;
inline constexpr ErrorCode kErrorFileTooLarge = 223;
inline constexpr ErrorCode kErrorMoreData = 234;
inline constexpr ErrorCode kErrorWaitTimeout = 258;
inline constexpr ErrorCode kErrorNoMoreItems = 259;
inline constexpr ErrorCode kErrorDirectory = 267;
inline constexpr ErrorCode kErrorNotOwner = 288;
inline constexpr ErrorCode kErrorPartialCopy = 299;
inline constexpr ErrorCode kErrorStoppedOnSymlink = 681;
inline constexpr ErrorCode kErrorOperationAborted = 995;
inline constexpr ErrorCode kErrorIoPending = 997;
inline constexpr ErrorCode kErrorNoaccess = 998;
inline constexpr ErrorCode kErrorCanNotComplete = 1003;
inline constexpr ErrorCode kErrorBadfile = 1006;
inline constexpr ErrorCode kErrorBadkey = 1010;
inline constexpr ErrorCode kErrorCantopen = 1011;
inline constexpr ErrorCode kErrorCantread = 1012;
inline constexpr ErrorCode kErrorCantwrite = 1013;
inline constexpr ErrorCode kErrorRegistryCorrupt = 1015;
inline constexpr ErrorCode kErrorRegistryIoFailed = 1016;
inline constexpr ErrorCode kErrorNotRegistryFile = 1017;
inline constexpr ErrorCode kErrorKeyDeleted = 1018;
inline constexpr ErrorCode kErrorServiceDisabled = 1058;
inline constexpr ErrorCode kErrorServiceDoesNotExist = 1060;
inline constexpr ErrorCode kErrorServiceNotActive = 1062;
inline constexpr ErrorCode kErrorNoUnicodeTranslation = 1113;
inline constexpr ErrorCode kErrorInvalidFlags = 1004;
inline constexpr ErrorCode kErrorBadDevice = 1200;
inline constexpr ErrorCode kErrorConnectionUnavail = 1201;
inline constexpr ErrorCode kErrorNoNetwork = 1222;
inline constexpr ErrorCode kErrorCancelled = 1223;
inline constexpr ErrorCode kErrorPrivilegeNotHeld = 1314;
inline constexpr ErrorCode kErrorInvalidOwner = 1307;
inline constexpr ErrorCode kErrorInvalidPrimaryGroup = 1308;
inline constexpr ErrorCode kErrorNoSuchPrivilege = 1313;
inline constexpr ErrorCode kErrorLogonFailure = 1326;
inline constexpr ErrorCode kErrorInvalidAcl = 1336;
inline constexpr ErrorCode kErrorInvalidSecurityDescr = 1338;
inline constexpr ErrorCode kErrorNoLogFile = 1501; // the run's own "no log" outcome
inline constexpr ErrorCode kErrorEventlogFileCorrupt = 1500;
inline constexpr ErrorCode kErrorDiskOperationFailed = 1127;
inline constexpr ErrorCode kErrorFileCorrupt = 1392;
inline constexpr ErrorCode kErrorDiskCorrupt = 1393;
inline constexpr ErrorCode kErrorNotAReparsePoint = 4390;
inline constexpr ErrorCode kErrorReparseTagMismatch = 4394;
inline constexpr ErrorCode kErrorEncryptionFailed = 6000;
inline constexpr ErrorCode kErrorDecryptionFailed = 6001;
inline constexpr ErrorCode kErrorFileEncrypted = 6002;
inline constexpr ErrorCode kErrorNoRecoveryPolicy = 6003;
inline constexpr ErrorCode kErrorFileReadOnly = 6009;
inline constexpr ErrorCode kErrorVolumeNotSupportEfs = 6014;
inline constexpr ErrorCode kErrorEfsNotEnabled = 6015;
inline constexpr ErrorCode kErrorCantAccessFile = 1920;
inline constexpr ErrorCode kErrorCantResolveFilename = 1921;
inline constexpr ErrorCode kErrorNotFound = 1168;
inline constexpr ErrorCode kErrorTimeout = 1460;

// What an operation was doing when errno came back, for the few errno values
// whose Windows meaning depends on it (ENOENT: the file or a folder above it).
enum class ErrnoContext {
    File,   // ENOENT -> 2, EEXIST -> 80
    Folder, // ENOENT -> 3, EEXIST -> 183
};

// The one errno translation table.
ErrorCode TranslateErrno(int errnoValue, ErrnoContext context = ErrnoContext::File);

// The calling thread's last error, as every platform operation leaves it.
ErrorCode GetLastError();
void SetLastError(ErrorCode code);

// Our own English text for a Windows error code, ending with a line feed as
// the system's texts do; empty when the code is unknown to us.
std::u16string SystemErrorText(ErrorCode code);

} // namespace platform
