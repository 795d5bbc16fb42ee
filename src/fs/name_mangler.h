// Target naming: where a path under a selected source root lands under the
// target folder, and back again for restores.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The profile's path-name modes ("Pathnames").
enum class bvxNameMode : int {
    Relative = 0,         // the selected folder keeps its name in the target
    RelativeMinusOne = 1, // the folder's contents go straight into the target
    Absolute = 2,         // the whole source path, drive letter without ":"
};

class bvxFileNameMangler {
public:
    // Prepares the mapping for one source root. allContents: the root stands
    // for a folder with everything below it (clear for a single file).
    void Setup(std::u16string_view targetFolder, std::u16string_view sourceRoot, bool allContents,
               bvxNameMode mode, bool backward);

    // MapForward or MapBackward by the backward flag.
    std::u16string Map(std::u16string_view path) const;
    // A path under the source root -> its place under the target.
    std::u16string MapForward(std::u16string_view sourcePath) const;
    // A path under the target base -> its place under the source root.
    std::u16string MapBackward(std::u16string_view targetPath) const;

    const std::u16string& TargetBase() const { return targetBase_; }
    const std::u16string& SourceRoot() const { return sourceRoot_; }
    std::size_t ForwardCut() const { return forwardCut_; }
    std::size_t BackwardCut() const { return backwardCut_; }
    bool IsBackward() const { return backward_; }
    bvxNameMode Mode() const { return mode_; }

private:
    std::u16string targetBase_;
    std::u16string sourceRoot_;
    std::u16string work_; // the part of the source root carried into the base
    bool allContents_ = true;
    std::size_t forwardCut_ = 0;
    std::size_t backwardCut_ = 0;
    bool backward_ = false;
    bvxNameMode mode_ = bvxNameMode::Relative;
};

// A selected source root of a run.
struct bvxSourceRoot {
    std::u16string path;
    bool allContents = true;
    bool unchecked = false; // left out by the user: not copied, not checked
};

// Before a copy run: two selected roots that would copy to the same target
// path (compared without case) give text 2272 with both roots and the target;
// an empty text when there is no collision.
std::u16string FindTargetCollision(const std::vector<bvxSourceRoot>& roots,
                                   std::u16string_view targetFolder, bvxNameMode mode);
// A restore in "RelativeMinusOne" from more than one root cannot tell the
// roots' contents apart: text 2293 with the first two roots and their target
// roots; empty when the restore can run.
std::u16string CheckRelativeRestoreRoots(const std::vector<bvxSourceRoot>& roots,
                                         std::u16string_view targetFolder, bvxNameMode mode);
