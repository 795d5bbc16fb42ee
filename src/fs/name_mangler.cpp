/*
 * Maps paths between one source root and the target folder, in either direction. Setup reduces the
 * profile's naming mode to two cuts: MapForward replaces the first forwardCut_ characters of a
 * source path with targetBase_, and MapBackward replaces the first backwardCut_ characters of a
 * target path with sourceRoot_. Setup must run before any mapping, and each call replaces all
 * earlier state. The two free checks build a mangler for each checked root and compare where the
 * roots themselves land.
 */
#include "fs/name_mangler.h"

#include "fs/naming_texts.h"
#include "platform/format.h"
#include "platform/text.h"

#include <algorithm>

namespace {

// Strips every trailing character found in characters, so "D:\Backup\\" becomes "D:\Backup"; an
// all-separator text becomes empty.
void TrimTrailing(std::u16string& text, std::u16string_view characters) {
    while (!text.empty() && characters.find(text.back()) != std::u16string_view::npos) {
        text.pop_back();
    }
}

// Drive letters keep their letter and lose the colon, so "C:\Data" becomes "C\Data" and can sit
// inside a target path.
void RemoveColons(std::u16string& text) {
    text.erase(std::remove(text.begin(), text.end(), u':'), text.end());
}

} // namespace

// targetBase_ ends with one backslash after this step, unless the target folder was empty or made
// only of backslashes, in which case it stays empty.
void bvxFileNameMangler::Setup(std::u16string_view targetFolder, std::u16string_view sourceRoot,
                               bool allContents, bvxNameMode mode, bool backward) {
    mode_ = mode;
    backward_ = backward;
    allContents_ = allContents;

    // A dot or blank at the end of the target's name stays: on this system it
    // is part of the name, and dropping it would point the copy at another
    // folder. The path check refuses such a name instead.
    targetBase_.assign(targetFolder);
    TrimTrailing(targetBase_, u"\\");
    if (!targetBase_.empty()) {
        targetBase_.push_back(u'\\');
    }
    sourceRoot_.assign(sourceRoot);
    TrimTrailing(sourceRoot_, u"\\");
    // work_ is cleared so that the Absolute UNC and RelativeMinusOne branches, which never set it,
    // leave no value from an earlier Setup.
    work_.clear();

    const std::size_t rootLength = sourceRoot_.size();
    switch (mode) {
    case bvxNameMode::Absolute:
        // A UNC root keeps its server and share under the target: with target "D:\Backup\" and
        // root "\\srv\share\dir", forwardCut_ 2 turns "\\srv\share\dir\x" into
        // "D:\Backup\srv\share\dir\x", and backwardCut_ 10 + 15 - 2 = 23 is the length of
        // "D:\Backup\srv\share\dir".
        if (sourceRoot_.starts_with(u"\\\\")) {
            forwardCut_ = 2;
            backwardCut_ = targetBase_.size() + rootLength - 2;
        } else {
            // Root "C:\Data" makes base "D:\Backup\C\Data", so "C:\Data\x" maps to
            // "D:\Backup\C\Data\x" and back again by cutting the base's 16 characters.
            work_ = sourceRoot_;
            RemoveColons(work_);
            targetBase_ += work_;
            forwardCut_ = rootLength;
            backwardCut_ = targetBase_.size();
        }
        break;
    case bvxNameMode::RelativeMinusOne:
        // The base loses its closing backslash here because the part cut from the source path
        // keeps its leading one.
        TrimTrailing(targetBase_, u"\\");
        // A folder root is cut whole, so its contents land directly in the target. A single file
        // is cut at its last backslash, so "C:\Data\f.txt" maps to "D:\Backup\f.txt".
        if (allContents) {
            forwardCut_ = rootLength;
        } else {
            const std::size_t lastBackslash = sourceRoot_.rfind(u'\\');
            forwardCut_ = lastBackslash == std::u16string::npos ? 0 : lastBackslash;
        }
        // The backward cut is the target base plus whatever part of the root was carried over. For
        // file root "C:\Data\f.txt" (13 characters, cut 7) it is 9 + 13 - 7 = 15, so
        // "D:\Backup\f.txt" maps back to the root itself.
        backwardCut_ = targetBase_.size() + rootLength - forwardCut_;
        break;
    case bvxNameMode::Relative:
    default: {
        // Only the root's last name is carried over: with root "C:\Data\Photos" the base becomes
        // "D:\Backup\Photos", with both cuts at the root's 14 characters and the base's 16. A bare
        // drive root "C:" carries over as "C".
        const std::size_t lastBackslash = sourceRoot_.rfind(u'\\');
        work_ = lastBackslash == std::u16string::npos ? sourceRoot_
                                                      : sourceRoot_.substr(lastBackslash + 1);
        RemoveColons(work_);
        targetBase_ += work_;
        forwardCut_ = rootLength;
        backwardCut_ = targetBase_.size();
        break;
    }
    }
}

std::u16string bvxFileNameMangler::Map(std::u16string_view path) const {
    return backward_ ? MapBackward(path) : MapForward(path);
}

std::u16string bvxFileNameMangler::MapForward(std::u16string_view sourcePath) const {
    std::u16string result = targetBase_;
    // A path no longer than the cut, such as the root itself, yields only the base.
    if (sourcePath.size() > forwardCut_) {
        result.append(sourcePath.substr(forwardCut_));
    }
    return result;
}

std::u16string bvxFileNameMangler::MapBackward(std::u16string_view targetPath) const {
    std::u16string result = sourceRoot_;
    if (targetPath.size() > backwardCut_) {
        result.append(targetPath.substr(backwardCut_));
    }
    return result;
}

std::u16string FindTargetCollision(const std::vector<bvxSourceRoot>& roots,
                                   std::u16string_view targetFolder, bvxNameMode mode) {
    struct Mapped {
        std::u16string target;
        const bvxSourceRoot* root;
    };
    std::vector<Mapped> mapped;
    for (const bvxSourceRoot& root : roots) {
        if (root.unchecked) {
            continue;
        }
        bvxFileNameMangler mangler;
        mangler.Setup(targetFolder, root.path, root.allContents, mode, false);
        // Mapping the root itself gives the target root. In RelativeMinusOne every folder root
        // maps to the bare target folder, so any two checked folder roots collide.
        std::u16string target = mangler.MapForward(mangler.SourceRoot());
        // This makes a target that ends in a backslash compare equal to the same target without
        // it.
        TrimTrailing(target, u"\\");
        mapped.push_back({std::move(target), &root});
    }
    // Sorting without case brings equal targets next to each other. The stable sort keeps equal
    // ones in list order, so the message names the earlier root first.
    std::stable_sort(mapped.begin(), mapped.end(), [](const Mapped& a, const Mapped& b) {
        return platform::CompareNoCase(a.target, b.target) < 0;
    });
    // Only the first colliding pair in sorted order is reported.
    for (std::size_t i = 1; i < mapped.size(); ++i) {
        if (platform::EqualsNoCase(mapped[i - 1].target, mapped[i].target)) {
            return platform::FormatMessageText(
                kTextSameTargetName,
                {mapped[i - 1].root->path, mapped[i].root->path, mapped[i].target});
        }
    }
    return {};
}

std::u16string CheckRelativeRestoreRoots(const std::vector<bvxSourceRoot>& roots,
                                         std::u16string_view targetFolder, bvxNameMode mode) {
    // Any other mode always passes this check.
    if (mode != bvxNameMode::RelativeMinusOne) {
        return {};
    }
    std::vector<std::pair<std::u16string, std::u16string>> selected;
    for (const bvxSourceRoot& root : roots) {
        if (root.unchecked) {
            continue;
        }
        bvxFileNameMangler mangler;
        mangler.Setup(targetFolder, root.path, root.allContents, mode, false);
        selected.emplace_back(mangler.SourceRoot(), mangler.MapForward(mangler.SourceRoot()));
        // The second checked root is enough to refuse, whether or not either root stands for a
        // whole folder.
        if (selected.size() == 2) {
            return platform::FormatMessageText(
                kTextRelativeRootsConflict,
                {selected[0].first, selected[0].second, selected[1].first, selected[1].second});
        }
    }
    return {};
}
