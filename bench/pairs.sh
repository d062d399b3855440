# What the benchmark's scripts share, sourced by them: timing two commands
# side by side in alternating rounds of hyperfine, and a row of the table
# of speeds. They use WORK (where each pair's results go) and ROUNDS.

# pair NAME RUNS PREPARE A B [--shell]: ROUNDS rounds of hyperfine, the two
# commands in turn first; prints "median-A median-B" in seconds. A command
# that ends in failure is timed all the same when FAILING=1 (a file that
# holds nothing to extract).
pair() {
  local name=$1 runs=$2 prepare=$3 a=$4 b=$5 shell=${6:-}
  local json=$WORK/$name
  local how=(-N)
  [ -n "$shell" ] && how=(--shell=bash)
  [ "${FAILING:-}" = 1 ] && how+=(-i)
  rm -f "$json".*.json
  for round in $(seq 1 "$ROUNDS"); do
    local first=$a second=$b
    if [ $((round % 2)) -eq 0 ]; then first=$b; second=$a; fi
    # hyperfine's advice goes to its log, shown only when a command fails.
    hyperfine "${how[@]}" --style none --warmup 1 --runs "$runs" --prepare "bash -c '$prepare'" \
      --export-json "$json.$round.json" "$first" "$second" >"$json.log" 2>&1 || { cat "$json.log" >&2; exit 1; }
  done
  python3 - "$a" "$b" "$json".*.json <<'PY'
import json, statistics, sys
a, b, files = sys.argv[1], sys.argv[2], sys.argv[3:]
times = {a: [], b: []}
for f in files:
    for r in json.load(open(f))["results"]:
        times[r["command"]] += r["times"]
print(statistics.median(times[a]), statistics.median(times[b]))
PY
}

row() { # label tamberlin-seconds other-seconds other-name target
  python3 - "$@" <<'PY'
import sys
label, t, o, other, target = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4], float(sys.argv[5])
fmt = lambda s: f"{s * 1000:.2f} ms" if s < 1 else f"{s:.3f} s"
ratio = t / o
print(f"| {label} | {fmt(t)} | {other}: {fmt(o)} | {ratio:.2f} | at most {target} | {'yes' if ratio <= target else 'NO'} |")
PY
}
