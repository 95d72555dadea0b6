#!/bin/sh
# Counts the engine's instructions per draw (everything outside the GL driver libraries) with
# callgrind: the cached-draw benchmark runs twice with different draw counts, and the difference
# divided by the difference in draws removes start-up and set-up. Not part of CI; installs
# valgrind when it is missing. Usage: bench/count_draw_instructions.sh [build folder]
# (default build/release, which must hold bench/bench_engine_video_gl).
set -eu
build=${1:-build/release}
bench="$build/bench/bench_engine_video_gl"
[ -x "$bench" ] || { echo "build $bench first (cmake --build --preset release)" >&2; exit 1; }
if ! command -v valgrind >/dev/null 2>&1; then
    apt-get update && apt-get install -y valgrind
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Self cost (instructions) per object file, from a callgrind output file: cost lines follow the
# current ob/fn; the line after a calls= line is the inclusive cost of that call and is skipped.
sum_by_object() {
    python3 - "$1" <<'PY'
import re, sys
names, current, skip, totals = {}, None, False, {}
def resolve(v):
    m = re.match(r"\((\d+)\)(?: (.*))?", v)
    if not m:
        return v
    if m.group(2):
        names[m.group(1)] = m.group(2)
    return names.get(m.group(1), v)
for line in open(sys.argv[1]):
    line = line.rstrip("\n")
    if line.startswith("ob="):
        current = resolve(line[3:])
    elif line.startswith("cob="):
        resolve(line[4:])
    elif line.startswith("calls="):
        skip = True
    elif line and (line[0].isdigit() or line[0] in "+-*"):
        if skip:
            skip = False
            continue
        parts = line.split()
        if len(parts) >= 2:
            totals[current] = totals.get(current, 0) + int(parts[1])
for ob, ir in totals.items():
    print(ir, ob)
PY
}

engine_instructions() {
    draws=$1
    OV_DRAWS=$draws LP_NUM_THREADS=0 valgrind --tool=callgrind --callgrind-out-file="$work/cg.$draws" \
        "$bench" --benchmark_filter='BM_DrawWithStateCache/iterations' >/dev/null 2>&1
    # Mesa and the GL dispatch libraries are the driver; the rest is ours (and libc).
    sum_by_object "$work/cg.$draws" |
        awk '$2 !~ /(libGL|libEGL|libgallium|libglapi|_dri\.so|libLLVM|libgbm|libdrm)/ {s += $1} END {print s}'
}
mesa_instructions() {
    sum_by_object "$work/cg.$1" |
        awk '$2 ~ /(libGL|libEGL|libgallium|libglapi|_dri\.so|libLLVM|libgbm|libdrm)/ {s += $1} END {print s}'
}

low=2000
high=12000
a=$(engine_instructions $low)
b=$(engine_instructions $high)
ma=$(mesa_instructions $low)
mb=$(mesa_instructions $high)
echo "engine instructions per draw: $(( (b - a) / (high - low) ))"
echo "GL driver (Mesa) instructions per draw: $(( (mb - ma) / (high - low) ))"
