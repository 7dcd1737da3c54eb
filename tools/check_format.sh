#!/usr/bin/env bash
# Checks that every C++ source of the repository is formatted by the root .clang-format.
# Prints the files that are not and exits 1 when there is any.
#   tools/check_format.sh [--fix]     (--fix formats them in place instead)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    clang-format -i "${sources[@]}"
    exit 0
fi
report=$(printf '%s\0' "${sources[@]}" | xargs -0 -P "$(nproc)" -n 1 sh -c \
    '[ ! -f "$0" ] || clang-format --dry-run -Werror "$0" >/dev/null 2>&1 || echo "not formatted: $0"')
unformatted=$(printf '%s' "$report" | grep -c . || true)
if [ "$unformatted" -gt 0 ]; then
    echo "$report"
    echo "format: $unformatted file(s) differ from .clang-format (tools/check_format.sh --fix)"
    exit 1
fi
echo "format: every source follows .clang-format"
