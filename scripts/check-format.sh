#!/usr/bin/env bash
# Checks that the C++ files changed since BASE read as clang-format writes
# them with the repository's .clang-format; `clang-format -i FILE` fixes one.
#
#   scripts/check-format.sh [BASE]
#
# Without BASE: the point where this branch left origin/main, when there is
# an origin/main and the branch has left it. Otherwise (a fresh clone of
# main) the last landings: what came after the newest merge on HEAD's
# first-parent line, since landings that were fast-forwards follow it, or
# what HEAD brought in when HEAD is that merge. Only files changed since BASE
# are checked, so a change is held to the style and nobody has to reformat
# what they did not touch. With nothing to compare with (a single commit, a
# shallow clone) it says so and passes.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

base=${1:-}
if [[ -z $base ]]; then
    head=$(git rev-parse HEAD)
    if git rev-parse -q --verify origin/main >/dev/null &&
        fork=$(git merge-base HEAD origin/main) && [[ $fork != "$head" ]]; then
        base=$fork
    elif merge=$(git rev-list -n1 --first-parent --merges HEAD) &&
        [[ -n $merge && $merge != "$head" ]]; then
        base=$merge
    elif git rev-parse -q --verify 'HEAD^1' >/dev/null; then
        base=HEAD^1
    else
        echo "check-format: no earlier commit to compare with; nothing checked"
        exit 0
    fi
fi
# What this branch changed, not what the other side changed meanwhile.
base=$(git merge-base "$base" HEAD)

# Deleted files are gone; the rest are compared as they are in the work tree.
mapfile -t files < <(git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h')
unformatted=()
for file in "${files[@]}"; do
    if ! clang-format --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
        clang-format --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" \
            "$file" - | head -n 40 || true
    fi
done
if ((${#unformatted[@]})); then
    echo "check-format: not formatted (clang-format -i FILE): ${unformatted[*]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} changed C++ file(s) since $(git rev-parse --short "$base") are formatted"
