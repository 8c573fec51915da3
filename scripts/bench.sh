#!/usr/bin/env bash
# The speed benchmarks, from a clean clone (runs as root: installs what is
# missing with apt-get):
#  1. builds the `bench` preset (benchmarks) and the `release` preset
#     (texforge-cli), both optimised without sanitizers;
#  2. makes the corpus in build/bench/corpus (scripts/make-bench-corpus.sh);
#  3. runs codec_compare_bench: JDLZ beside zlib, lz4, zstd and memcpy,
#     single-threaded, and prints the side-by-side table and the ratios of
#     the targets: decompression (the decoder path chosen at run time and the
#     SSE2 path) against zlib inflate, compression against zlib level 1;
#  4. times `texforge-cli compile` of the 64 textures with -j 1 and with one
#     thread per core (best of three runs each), with peak memory, checks
#     that both packs are identical and prints the speed-up.
# Usage: bench.sh [--quick]   (--quick: one repetition, one compile run each)
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=3
runs=3
if [ "${1:-}" = "--quick" ]; then repetitions=1; runs=1; fi

bash scripts/install-deps.sh --bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target codec_compare_bench
cmake --preset release >/dev/null
cmake --build --preset release --target texforge-cli
bash scripts/make-bench-corpus.sh build/bench/corpus

corpus=build/bench/corpus
echo
echo "== Machine: $(nproc) cores; $(uptime | sed 's/.*load average/load average/')"
echo
echo "== Codecs, single-threaded, in one process (MB/s of the original data; ratio = compressed / original)"
build/bench/bin/codec_compare_bench --corpus="$corpus" --benchmark_repetitions="$repetitions" \
  --benchmark_min_time=0.3 --benchmark_color=false 2>&1 | sed -n '/^| |/,$p' | tee build/bench/codecs.txt

echo
echo "== texforge-cli compile of $(ls "$corpus/textures" | wc -l) textures"
cli=build/release/bin/texforge-cli
pixels=0
for f in "$corpus"/textures/*.dds; do pixels=$((pixels + $(stat -c %s "$f") - 128)); done

# Wall seconds and peak resident kilobytes of one run, from /usr/bin/time -v.
measure() {
  local out=$1; shift
  /usr/bin/time -v -o build/bench/time.txt "$cli" compile "$corpus/textures" -o "$out" -q "$@"
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; printf "%s ", s }
              /Maximum resident set size/ { printf "%s\n", $2 }' build/bench/time.txt
}

declare -A best peak
for ((r = 0; r < runs; r++)); do
  for jobs in 1 all; do
    if [ "$jobs" = 1 ]; then set -- -j 1; else set --; fi
    read -r seconds kilobytes < <(measure "build/bench/pack-$jobs.bin" "$@")
    if [ -z "${best[$jobs]:-}" ] || awk "BEGIN { exit !($seconds < ${best[$jobs]}) }"; then best[$jobs]=$seconds; fi
    if [ -z "${peak[$jobs]:-}" ] || [ "$kilobytes" -gt "${peak[$jobs]}" ]; then peak[$jobs]=$kilobytes; fi
  done
done

output=$(stat -c %s build/bench/pack-1.bin)
limit=$(( (pixels + output) / 1024 + 64 * 1024 ))
echo "| threads | seconds | MB/s of pixel data | peak memory MB | limit: pixels + output + 64 MiB |"
echo "|---|---:|---:|---:|---:|"
for jobs in 1 all; do
  label=$jobs; [ "$jobs" = all ] && label="$(nproc) (all cores)"
  awk -v l="$label" -v s="${best[$jobs]}" -v p="$pixels" -v k="${peak[$jobs]}" -v lim="$limit" \
    'BEGIN { printf "| %s | %.2f | %.0f | %.0f | %.0f |\n", l, s, p / s / 1e6, k / 1024, lim / 1024 }'
done
if cmp -s build/bench/pack-1.bin build/bench/pack-all.bin; then
  identical="identical ($output bytes)"
else
  identical="DIFFERENT"
fi

echo
echo "== The targets, from this run ($(uptime | sed 's/.*load average/load average/'))"
sed -n '/^On the DXT textures/,$p' build/bench/codecs.txt
awk -v a="${best[1]}" -v b="${best[all]}" -v id="$identical" \
  'BEGIN { printf "  compile, %d cores = %.2fx -j 1 (target 1.7x on 2 cores); packs %s\n", '"$(nproc)"', a / b, id }'
awk -v k1="${peak[1]}" -v ka="${peak[all]}" -v lim="$limit" \
  'BEGIN { printf "  peak memory %.0f MB (-j 1), %.0f MB (all cores); limit %.0f MB: %s\n", k1 / 1024, ka / 1024, lim / 1024,
           (k1 <= lim && ka <= lim) ? "within" : "EXCEEDED" }'
[ "$identical" != DIFFERENT ] || { echo "The packs differ!" >&2; exit 1; }
