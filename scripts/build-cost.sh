#!/usr/bin/env bash
# Prints what each build cost: the CPU-seconds of its compile and link steps, summed per build,
# per target and for the costliest steps. Reads the step log that every build tree writes
# (step-cpu.log: CPU time of each step, measured by cmake/step-cpu.pl); a tree that logs its
# steps but has no such log built nothing since the log was emptied. For a tree configured
# without the log (-DOV_STEP_CPU=OFF), falls back to ninja's own log (.ninja_log), whose step
# times are wall-clock and equal CPU time only when the build had its cores to itself.
# Usage: scripts/build-cost.sh [--top N] [BUILD_DIR...]   (default: every tree under build/)
# scripts/test.sh empties each step log before it builds, so after a run the figures are that
# run's: a cold run's full cost, or what a warm run still had to compile.
set -euo pipefail
top=10
if [ "${1:-}" = "--top" ]; then
    top=$2
    shift 2
fi
dirs=()
for d in "$@"; do
    dirs+=("$(cd "$d" && pwd)")
done
cd "$(dirname "$0")/.."
if [ ${#dirs[@]} -eq 0 ]; then
    for d in build/*/; do
        [ -f "$d/build.ninja" ] && dirs+=("${d%/}")
    done
fi
[ ${#dirs[@]} -ne 0 ] || { echo "build-cost: no build trees" >&2; exit 1; }

grand=0
for d in "${dirs[@]}"; do
    if [ -f "$d/step-cpu.log" ]; then
        src=cpu
        # user system output; the last line of an output wins (a rebuilt step replaces its old cost).
        rows=$(awk -F'\t' 'NF == 3 { cost[$3] = $1 + $2 } END { for (o in cost) printf "%.3f\t%s\n", cost[o], o }' \
            "$d/step-cpu.log")
    elif grep -q 'step-cpu\.pl' "$d/CMakeFiles/rules.ninja" 2>/dev/null; then
        # Its steps are logged, and none ran since the log was emptied (a build with nothing to do).
        echo "== $d: 0 CPU-seconds in 0 steps"
        continue
    elif [ -f "$d/.ninja_log" ]; then
        src=wall
        rows=$(awk -F'\t' '!/^#/ && NF >= 5 { cost[$4] = ($2 - $1) / 1000 } END { for (o in cost) printf "%.3f\t%s\n", cost[o], o }' \
            "$d/.ninja_log")
    else
        echo "== $d: no step log"
        continue
    fi
    [ -n "$rows" ] || { echo "== $d: no steps"; continue; }
    total=$(printf '%s\n' "$rows" | awk -F'\t' '{ s += $1 } END { printf "%.0f", s }')
    steps=$(printf '%s\n' "$rows" | wc -l)
    grand=$((grand + total))
    if [ "$src" = cpu ]; then
        echo "== $d: $total CPU-seconds in $steps steps"
    else
        echo "== $d: $total step-seconds (wall clock of each step, from .ninja_log) in $steps steps"
    fi
    # Per kind of step and per target (CMakeFiles/<target>.dir/... for objects, the file name for links).
    printf '%s\n' "$rows" | awk -F'\t' '
        { kind = ($2 ~ /\.o$/) ? "compile" : "link"; k[kind] += $1; n[kind]++ }
        END { for (x in k) printf "   %-8s %8.0f s in %d steps\n", x, k[x], n[x] }'
    # The lists are cut with awk, which reads to the end: head would close the pipe early, and
    # the sort it cuts short would end this script (and the test command) with SIGPIPE.
    echo "   costliest targets:"
    printf '%s\n' "$rows" | awk -F'\t' '
        { t = $2
          if (match(t, /CMakeFiles\/[^\/]+\.dir\//)) t = substr(t, RSTART + 11, RLENGTH - 16)
          else { sub(/.*\//, "", t); t = t " (link)" }
          c[t] += $1 }
        END { for (x in c) printf "%10.1f  %s\n", c[x], x }' | sort -rn | awk -v n="$top" 'NR <= n'
    echo "   costliest steps:"
    printf '%s\n' "$rows" | sort -t$'\t' -k1,1 -rn | awk -v n="$top" 'NR <= n' | awk -F'\t' '{ printf "%10.1f  %s\n", $1, $2 }'
done
if [ ${#dirs[@]} -gt 1 ]; then
    echo "== all: $grand seconds"
fi
