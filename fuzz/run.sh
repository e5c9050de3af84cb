#!/usr/bin/env bash
# Builds a fuzz harness and runs it for a given time.
#
#   fuzz/run.sh SECONDS [WORKERS] [HARNESS]
#
# HARNESS is fuzz_convert (trelquin, the default) or fuzz_mesh (trelquin-mesh). The build goes
# to build-fuzz/, everything the run produces to fuzz/corpus-work/ (fuzz_convert) or
# fuzz/corpus-work-mesh/ (fuzz_mesh), not in git: seeds/ from the examples, the test fixtures
# and ../shared/corpus (cut to their first 64 KiB; for fuzz_mesh their raw files), corpus/ the
# growing corpus (kept from run to run), findings/ the inputs that broke something, fuzz.log
# the fuzzer's own output. Ends with status 1 when there are findings.
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS [WORKERS] [HARNESS]}
workers=${2:-6}
harness=${3:-fuzz_convert}

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
cxx=$(command -v clang++-14 || command -v clang++)
case $harness in
    fuzz_convert) work=$root/fuzz/corpus-work dict=$root/fuzz/scene.dict ;;
    fuzz_mesh) work=$root/fuzz/corpus-work-mesh dict=$root/fuzz/raw.dict ;;
    *) echo "unknown harness $harness (fuzz_convert, fuzz_mesh)"; exit 2 ;;
esac

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTRELQUIN_BUILD_FUZZ=ON -DTRELQUIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target "$harness" -j "$(nproc)"

mkdir -p "$work/seeds" "$work/corpus" "$work/findings"
shopt -s nullglob
if [[ $harness == fuzz_convert ]]; then
    seeds=("$root"/examples/*.pov "$root"/tests/cli/fixtures/*.pov
           "$root"/../shared/corpus/*.pov "$root"/../shared/corpus/*.inc)
else
    seeds=("$root"/examples/*.raw "$root"/tests/cli/fixtures/*.raw)
fi
for f in "${seeds[@]}"; do
    head -c 65536 "$f" >"$work/seeds/$(basename "$(dirname "$f")")_$(basename "$f")"
done
echo "seeds: $(ls "$work/seeds" | wc -l), corpus so far: $(ls "$work/corpus" | wc -l)"

cd "$work"
before=$(ls findings | wc -l)
# Fork mode: the workers share one corpus, and a finding is saved and the run goes on.
"$build/fuzz/$harness" corpus seeds -fork="$workers" -ignore_crashes=1 -ignore_ooms=1 \
    -ignore_timeouts=1 -max_len=65536 -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -artifact_prefix=findings/ -dict="$dict" -print_final_stats=1 2>&1 | tee fuzz.log |
    grep --line-buffered -E '^#[0-9]+: |INFO: fuzzed for|ERROR|invariant' || true
after=$(ls findings | wc -l)

last=$(grep -E '^#[0-9]+: ' fuzz.log | tail -n 1 || true)
execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
echo "executions: ${execs:-unknown}, seconds: $seconds, workers: $workers," \
    "corpus: $(ls corpus | wc -l) inputs, new findings: $((after - before))"
[ "$after" -eq "$before" ]
