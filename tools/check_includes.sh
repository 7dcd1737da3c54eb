#!/usr/bin/env bash
# Checks that every #include "..." of the runtime's sources keeps to the folder rules of
# docs/architecture.md. Prints each crossing as "file:line: includes X (rule)" and exits 1
# when there is any.
#   tools/check_includes.sh [ROOT]     (default: the repository this script lives in)
set -uo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root" || exit 2

# The subsystems in build order: a folder may include any header of an earlier one.
subsystems=(foundation tags script alarms history builtins)
# Records that subsystems hand to each other through the foundation's pools and thread
# contexts; an earlier subsystem may include these of a later one.
shared_records=" tags/vox_message.h script/math_value.h alarms/alr_info.h alarms/alarm_item.h alarms/alarm_type_record.h "

rank_of() {
    local i
    for i in "${!subsystems[@]}"; do
        [ "${subsystems[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

# Prints why `file` may not include `target`, or nothing when it may.
why_refused() {
    local file=$1 target=$2
    local from=${file%%/*} to=${target%%/*}
    case "$from" in
    platform)
        [ "$to" = platform ] || [ "$target" = exports/types.h ] || echo "platform includes only platform/"
        return ;;
    exports)
        [ "$to" = exports ] || echo "exports/ includes only exports/"
        return ;;
    siblings)
        # The day-file format reader depends on platform/ alone; our history library
        # reads the trend program's files with it.
        [ "$target" = history/trend_history_file.h ] && return
        case "$to" in siblings | platform | exports) ;; *) echo "siblings/ includes only siblings/, platform/, exports/" ;; esac
        return ;;
    hosts)
        case "$to" in exports | hosts) ;; *) echo "a host reaches the runtime only through exports/" ;; esac
        return ;;
    esac
    if [ "$file" = foundation/voxtane_app.h ] && [ "$(rank_of "$to")" -gt 0 ]; then
        echo "the application object holds later subsystems only by forward declaration"
        return
    fi
    case "$to" in platform | exports) return ;; esac
    if [ "$to" = siblings ]; then
        [ "$target" = siblings/sibling_registry.h ] || echo "sibling stand-ins are reached through the module table"
        return
    fi
    local from_rank to_rank
    from_rank=$(rank_of "$from")
    to_rank=$(rank_of "$to")
    [ "$to_rank" -lt 0 ] && { echo "not a source folder"; return; }
    [ "$to_rank" -le "$from_rank" ] && return
    case "$target" in *_seams.h | history/database_library.h) return ;; esac
    case "$shared_records" in *" $target "*) return ;; esac
    echo "a later subsystem is reached only through its *_seams.h"
}

crossings=0
while IFS= read -r file; do
    while IFS=: read -r line target; do
        target=${target#*\"}
        target=${target%%\"*}
        reason=$(why_refused "$file" "$target")
        if [ -n "$reason" ]; then
            echo "$file:$line: includes $target ($reason)"
            crossings=$((crossings + 1))
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
done < <(find platform exports siblings hosts "${subsystems[@]}" -type f \
             \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)

if [ "$crossings" -gt 0 ]; then
    echo "include rules: $crossings crossing(s)"
    exit 1
fi
echo "include rules: no crossing"
