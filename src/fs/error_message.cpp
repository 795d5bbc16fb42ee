/*
 * Builds the message text for an error code: a fixed wrong-disk text, else the system's text, else
 * a no-information fallback.
 */
#include "fs/error_message.h"

#include "fs/texts.h"

bvErrorMessage::bvErrorMessage(platform::ErrorCode code) {
    if (code == platform::kErrorWrongDisk) {
        text_ = kTextWrongDisk;
        return;
    }
    text_ = platform::SystemErrorText(code);
    if (text_.empty()) {
        text_ = kTextNoErrorInformation;
    }
}
