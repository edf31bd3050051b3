#!/usr/bin/env bash
# Fails when a file of an install tree names a directory of the build
# machine (the build or the source directory): text files as they are,
# ELF files by their run path and their loaded sections. The debug
# sections of an unstripped build name its sources, as in any build with
# -g; they are left out (the Debian packages map those paths away).
#   check_no_build_paths.sh <install tree> <dir...>
set -euo pipefail
tree="$1"; shift
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
bad=0
while IFS= read -r -d '' f; do
    subject="$f"
    if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = "177ELF" ]; then
        subject="$scratch/stripped"
        objcopy --strip-debug "$f" "$subject"
    fi
    for d in "$@"; do
        if grep -qaF "$d" "$subject"; then
            echo "check_no_build_paths: ${f#"$tree"/} names $d" >&2
            bad=1
        fi
    done
done < <(find "$tree" -type f -print0)
exit $bad
