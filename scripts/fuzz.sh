#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz; the "fuzz" preset, in
# build-fuzz) with clang and runs each for SECONDS (default 60), all at
# once. They start from the stored corpus (tests/fuzz/corpus/TARGET) and the
# generated seeds; what they find new grows in build-fuzz/corpus from run to
# run. A finding is kept in build-fuzz/findings/TARGET/ and fails the script.
# Installs missing packages first.
#
#   scripts/fuzz.sh [SECONDS]
#   scripts/fuzz.sh --merge    minimise build-fuzz/corpus into tests/fuzz/corpus
#                              (then commit it: ctest replays it on every run)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
source scripts/packages.sh
scripts/install-packages.sh "${BUILD_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake --preset fuzz -DTAMBERLIN_WERROR=$werror >/dev/null
cmake --build --preset fuzz

rm -rf build-fuzz/seeds
build-fuzz/tests/fuzz/make_fuzz_seeds build-fuzz/seeds

targets=(walk restore rescue)

if [ "$seconds" = "--merge" ]; then
  # The smallest set of inputs that reaches everything all of them reach.
  for target in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$target"
    rm -rf "build-fuzz/merged/$target" && mkdir -p "build-fuzz/merged/$target"
    build-fuzz/tests/fuzz/fuzz_$target -merge=1 -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
      "build-fuzz/merged/$target" "tests/fuzz/corpus/$target" "build-fuzz/corpus/$target" \
      "build-fuzz/seeds/$target" >"build-fuzz/merge_$target.log" 2>&1
    rm -rf "tests/fuzz/corpus/$target" && mv "build-fuzz/merged/$target" "tests/fuzz/corpus/$target"
    echo "tests/fuzz/corpus/$target: $(ls "tests/fuzz/corpus/$target" | wc -l) inputs"
  done
  exit 0
fi

pids=()
for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target"
  # The walk's entries and the restore's identifiers need files of a few
  # kilobytes to show their loops; more only slows each run down. New
  # inputs go to the first folder only, never into the stored corpus.
  nice build-fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target/" \
    "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" "build-fuzz/seeds/$target" \
    >"build-fuzz/fuzz_$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log="build-fuzz/fuzz_$target.log"
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    cover=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    echo "fuzz_$target: ${runs:-?} runs in ${seconds}s (${rate:-?}/s), $cover, no findings"
  else
    failed=1
    echo "fuzz_$target: FINDING (kept in build-fuzz/findings/$target/); the end of its log:" >&2
    grep -v -E '^#[0-9]+.*(NEW|REDUCE|pulse)' "$log" | tail -60 >&2
  fi
done
exit $failed
