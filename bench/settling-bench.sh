#!/usr/bin/env bash
# The settling benchmark: RUNS separate runs of `searchbench --precise --corpus FILE`, each with its
# record, then per cell the range of its figure over the runs, over those in which it settled,
# and against the limit max(1 tick, 3%), in ticks and in core cycles; per run the cells settled,
# the rounds, those set aside, the wall time and the ruler's slope. With --stress,
# `stress-ng --cpu N` (N = half of nproc) runs throughout.
# Figures only: nothing here passes or fails on a number.
# Usage: bench/settling-bench.sh [--stress] [--runs N] [--build DIR] [-- PROGRAM_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5 build=build/default stress=0
while [ $# -gt 0 ]; do
  case $1 in
    --stress) stress=1 ;;
    --runs) runs=$2; shift ;;
    --build) build=$2; shift ;;
    --) shift; break ;;
    *) echo "usage: bench/settling-bench.sh [--stress] [--runs N] [--build DIR] [-- PROGRAM_ARGS...]" >&2; exit 64 ;;
  esac
  shift
done
program=$build/harness/searchbench
[ -x "$program" ] || { echo "build it first: cmake --preset default && cmake --build --preset default" >&2; exit 1; }
scratch=$(mktemp -d)
stressor=
cleanup() {
  [ -n "$stressor" ] && kill "$stressor" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
bash scripts/make-corpus.sh "$scratch/corpus.inc" 0.3 >/dev/null
if [ "$stress" = 1 ]; then
  command -v stress-ng >/dev/null || { echo "stress-ng is not installed (apt-get install stress-ng)" >&2; exit 1; }
  stress-ng --cpu $(($(nproc) / 2)) --timeout 3600s >/dev/null 2>&1 &
  stressor=$!
  sleep 1
fi
for i in $(seq "$runs"); do
  start=$(date +%s%N)
  "$program" --precise --corpus "$scratch/corpus.inc" --json "$scratch/run$i.json" "$@" \
    </dev/null >"$scratch/run$i.txt"
  end=$(date +%s%N)
  echo $(((end - start) / 1000000)) >"$scratch/run$i.ms"
done
python3 - "$scratch" "$runs" <<'EOF'
import json, sys
scratch, runs = sys.argv[1], int(sys.argv[2])
records = [json.load(open(f"{scratch}/run{i}.json")) for i in range(1, runs + 1)]
wall = [int(open(f"{scratch}/run{i}.ms").read()) / 1000 for i in range(1, runs + 1)]
def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else float("nan")
print("run  settled  rounds  set aside  wall s  ticks per cycle  probe: best  counted  set aside")
for i, r in enumerate(records):
    s = r["context"]["settling"][0]
    slope = (r["context"]["cycles"] or {}).get("ticks_per_cycle", float("nan"))
    probe = s["probe"]
    readings = list(zip(probe["round_ticks"], probe["round_set_aside"]))
    counted = median([t for t, aside in readings if not aside])
    aside = median([t for t, aside in readings if aside])
    print(f"{i + 1:3}  {s['cells_settled']:3}/{s['cells']:<3} {s['rounds']:6}  {s['rounds_set_aside']:9}  "
          f"{wall[i]:6.2f}  {slope:15.4f}  {probe['best_ticks']:11.1f}  {counted:7.1f}  {aside:9.1f}")
print("(probe: ticks per call; counted and set aside: the median reading of those rounds)")
ordered = sorted(wall)
print(f"wall time: median {ordered[len(ordered) // 2]:.2f} s, longest {ordered[-1]:.2f} s")
# The figures as the table shows them (ticks), then in core cycles by each run's ruler slope,
# which a change of the core's clock between runs does not move.
for unit in ("ticks", "cycles"):
    cells = {}
    for r in records:
        for b in r["benchmarks"]:
            value = b[unit] if b.get(unit) is not None else float("nan")
            cells.setdefault(b["name"], []).append((value, b.get("settled", False)))
    print(f"\nfigures in {unit}")
    print(f"{'cell':20} {'range over all runs':>26} {'/limit':>7} {'settled':>8} {'range over settled':>26} {'/limit':>7}")
    over_all = over_settled = 0
    for name, values in cells.items():
        every = [v for v, _ in values]
        settled = [v for v, ok in values if ok]
        def shape(vs):
            if not vs:
                return " " * 26, " " * 7, 0
            low, high = min(vs), max(vs)
            ratio = (high - low) / max(1.0, 0.03 * abs(high))
            return f"{low:12.1f} to {high:10.1f}", f"{ratio:7.2f}", ratio
        a, ar, ra = shape(every)
        b, br, rb = shape(settled)
        over_all += ra > 1
        over_settled += rb > 1
        print(f"{name:20} {a} {ar} {len(settled):4}/{len(values):<3} {b} {br}")
    print(f"cells over the limit in {unit}: {over_all} over all runs, {over_settled} over the runs in which they settled")

# finstr2 and finstr6 time the same bytes: their largest difference in one run, per case.
pairs = []
for i, r in enumerate(records):
    figures = {b["name"]: b["ticks"] for b in r["benchmarks"]}
    for case in sorted({b["case"] for b in r["benchmarks"]}):
        two, six = figures.get(f"finstr2/{case}"), figures.get(f"finstr6/{case}")
        if two is not None and six is not None:
            pairs.append((abs(two - six), i + 1, case, two, six))
if pairs:
    worst = max((p for p in pairs if p[2] != "File"), default=None)
    if worst:
        print(f"\nfinstr2 against finstr6, built-in cases: at most {worst[0]:.1f} ticks apart "
              f"(run {worst[1]}, {worst[2]}: {worst[3]:.1f} and {worst[4]:.1f})")
    for d, run, case, two, six in pairs:
        if case == "File":
            print(f"  run {run} File: {two:.1f} and {six:.1f} ({100 * d / max(two, six):.1f}% apart)")
EOF
