// Network resources: connecting computers and shares (asking for a user
// name and password through a tree's hooks when the computer wants them) and
// listing a computer's shares.
#pragma once

#include "platform/errors.h"
#include "platform/network/network.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class bvxDirectory;

// The display type a connection is made for.
enum class bvxResourceKind : int {
    File = 0,
    Directory = 1,
    Server = 3,
    Share = 4,
    Group = 5,
};

// Makes sure the program may use the computer or share of path (cut to
// \\server\share). Asks through the tree's credentials hook when the
// computer refuses the current ones, and reports failures through its error
// hook (an answer of 16 tries again).
// fails: 1223 (cancelled), 5, 1326 (nobody could be asked, or the retry was
// declined), 53, 67, 87 and what the error hook was told
platform::ErrorCode ConnectResource(bvxDirectory& tree, std::u16string_view path,
                                    bvxResourceKind kind);

// The shares of one computer, one after the other.
class bvNetShareEnum {
public:
    // fails: 5, 1326, 53
    platform::ErrorCode Start(std::u16string_view computer);
    // false after the last share.
    bool Next();
    std::uint32_t Type() const { return shares_[position_ - 1].type; }
    const std::u16string& Name() const { return shares_[position_ - 1].name; }
    const std::u16string& Comment() const { return shares_[position_ - 1].comment; }

private:
    std::vector<platform::NetShare> shares_;
    std::size_t position_ = 0;
};

// Server and share of a UNC path ("\\srv\share\x" -> "srv", "share"); the
// share is empty for a computer path. False when the path is not UNC.
bool SplitResourcePath(std::u16string_view path, std::u16string& server, std::u16string& share);
