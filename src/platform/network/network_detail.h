// Shared by the network modules of the platform layer only.
#pragma once

#include "platform/errors.h"
#include "platform/network/network.h"

#include <string>
#include <string_view>

namespace platform {

// Credentials as the SMB library and the mount helper take them (UTF-8),
// wiped on destruction. Never copied implicitly: every copy is one more to
// wipe.
struct SecretCredentials {
    std::string userName;
    std::string password;

    SecretCredentials() = default;
    SecretCredentials(const SecretCredentials&) = delete;
    SecretCredentials& operator=(const SecretCredentials&) = delete;
    ~SecretCredentials() { Wipe(); }
    void Wipe() {
        WipeBytes(userName);
        WipeBytes(password);
    }
    void CopyFrom(const SecretCredentials& other) {
        Wipe();
        userName = other.userName;
        password = other.password;
    }
};

void SecretsOf(const NetCredentials& credentials, SecretCredentials& secret);

// The credentials a computer's session was opened with; null for none.
// Callers hold no lock: the pointer stays valid until ForgetSessions.
const SecretCredentials* SessionCredentials(std::u16string_view computer);
void KeepSession(std::u16string_view computer, const SecretCredentials& credentials);
void ForgetSessions();

// Whether the share can be opened with these credentials (null: a guest).
// fails: 5, 1326, 67, 53
ErrorCode CheckShareAccess(std::u16string_view computer, std::u16string_view share,
                           const SecretCredentials* credentials);

} // namespace platform
