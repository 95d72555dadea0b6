#!/bin/sh
# Counts the engine's instructions per draw with callgrind: the cached-draw benchmark runs twice
# with different draw counts, and the difference divided by the difference in draws removes
# start-up and set-up. Not part of CI; installs valgrind when it is missing.
# Usage: bench/count_draw_instructions.sh [build folder]
# (default build/release, which must hold bench/bench_all).
#
# Attribution: the engine's count is the self cost of every function in the benchmark program
# plus what those functions spend in the C and C++ libraries they call; the benchmark's own
# loop, its state-setting stand-in for a material and its counting GL wrappers are reported
# apart. The GL driver's count is everything else: Mesa's libraries, the code its LLVM back end
# generates at run time (no object file), and the C library time Mesa itself causes.
set -eu
build=${1:-build/release}
bench="$build/bench/bench_all"
[ -x "$bench" ] || { echo "build $bench first (cmake --build --preset release --target bench_all)" >&2; exit 1; }
if ! command -v valgrind >/dev/null 2>&1; then
    apt-get update && apt-get install -y valgrind
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

low=2000
high=12000
for draws in $low $high; do
    OV_DRAWS=$draws LP_NUM_THREADS=0 valgrind --tool=callgrind --callgrind-out-file="$work/cg.$draws" \
        "$bench" --benchmark_filter='BM_DrawWithStateCache/iterations' >/dev/null 2>&1
done

python3 - "$work/cg.$low" "$work/cg.$high" "$((high - low))" "$(basename "$bench")" <<'PY'
import re, sys

# Calls into these are the GL driver's time; "???" is code without an object file, which here is
# what Mesa's LLVM back end generates at run time.
DRIVER = re.compile(r"(libGL|libEGL|libgallium|libglapi|_dri\.so|libLLVM|libgbm|libdrm|^\?\?\?$)")

def parse(path, program):
    """Per function of the program: self cost, and the inclusive cost of its calls into other
    objects; plus the whole run's total."""
    names, objects = {}, {}
    def resolve(table, value):
        m = re.match(r"\((\d+)\)(?: (.*))?", value)
        if not m:
            return value
        if m.group(2):
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1), value)
    ob = fn = cob = None
    in_call = False
    own, library, total = {}, {}, 0
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith("ob="):
            ob, cob = resolve(objects, line[3:]), None
        elif line.startswith("fn="):
            fn, cob = resolve(names, line[3:]), None
        elif line.startswith("cob="):
            cob = resolve(objects, line[4:])
        elif line.startswith("cfn="):
            resolve(names, line[4:])
        elif line.startswith("calls="):
            in_call = True
        elif line and (line[0].isdigit() or line[0] in "+-*"):
            parts = line.split()
            if len(parts) < 2:
                continue
            cost = int(parts[1])
            ours = ob is not None and program in ob
            if in_call:
                in_call = False
                callee = cob or ob
                if (ours and callee and program not in callee and not DRIVER.search(callee)
                        and fn not in ("main", "(below main)")):
                    library[fn] = library.get(fn, 0) + cost
                cob = None
            else:
                total += cost
                if ours:
                    own[fn] = own.get(fn, 0) + cost
    return own, library, total

low, high, draws, program = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
a, b = parse(low, program), parse(high, program)
engine = harness = 0.0
rows = []
for part in (0, 1):
    for fn in set(a[part]) | set(b[part]):
        d = (b[part].get(fn, 0) - a[part].get(fn, 0)) / draws
        if fn.startswith("(anonymous namespace)::") or "benchmark::" in fn:
            harness += d
            continue
        engine += d
        rows.append((d, fn))
whole = (b[2] - a[2]) / draws
print("engine instructions per draw: %.0f" % engine)
print("benchmark harness per draw (loop, state stand-in, counting wrappers): %.0f" % harness)
print("GL driver (Mesa, its generated code and the C library it calls) per draw: %.0f"
      % (whole - engine - harness))
print("largest engine functions per draw:")
for d, fn in sorted(rows, reverse=True)[:10]:
    print("  %6.0f  %s" % (d, fn[:110]))
PY
