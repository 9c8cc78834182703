#!/bin/sh
# Builds the fuzz targets with clang and runs each for SECONDS on its corpus, seeded from the tests' files.
# A finding stops the run with the target's report and the crashing input in fuzz/findings/.
#
#   fuzz/run.sh SECONDS [TARGET...]
# FUZZ_SEED fixes libFuzzer's random seed, so that a short run repeats itself.
set -eu
seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-fuzz
# Where ccache is installed, compiles go through it.
launcher=
if command -v ccache > /dev/null; then launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"; fi
# shellcheck disable=SC2086
CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMELVORIN_FUZZ=ON -DMELVORIN_GUI=OFF -DBUILD_TESTING=OFF -DMELVORIN_WERROR="${WERROR:-OFF}" $launcher > /dev/null
targets=${*:-input_text_fuzz decompress_fuzz file_checks_fuzz readers_fuzz checks_fuzz render_fuzz}
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets

mkdir -p "$top/fuzz/findings"
for target in $targets; do
  corpus=$top/fuzz/corpus-$target
  mkdir -p "$corpus"
  # Seeds: the sample files, every fixture the tests keep on disk, compressed samples, and inputs that once found a
  # fault.
  find "$top/pelvane/tests/data" "$top/examples" "$top/fuzz/seeds" "$top/fuzz/regressions" -type f -size -64k \
    -exec cp -n {} "$corpus/" \;
  echo "== $target for ${seconds}s"
  "$build/bin/$target" -max_total_time="$seconds" -seed="${FUZZ_SEED:-0}" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$top/fuzz/findings/$target-" "$corpus" 2>&1 |
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==|SUMMARY|.*check failed)' || true
  # A finding leaves an artifact behind.
  if ls "$top/fuzz/findings/$target-"* > /dev/null 2>&1; then
    echo "$target: finding in fuzz/findings" >&2
    exit 1
  fi
done
