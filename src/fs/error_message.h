// The system's text for a Windows error code, for messages such as
// "(%d): %s".
#pragma once

#include "platform/errors.h"

#include <string>

class bvErrorMessage {
public:
    explicit bvErrorMessage(platform::ErrorCode code);
    const char16_t* Text() const { return text_.c_str(); }
    operator const char16_t*() const { return text_.c_str(); }
    const std::u16string& String() const { return text_; }

private:
    std::u16string text_;
};
