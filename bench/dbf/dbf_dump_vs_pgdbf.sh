#!/bin/bash
# dbf-dump against pgdbf, both as whole processes on the same table.
#
# Writes a dBase III table of 1,000,000 records (the walk bench's table,
# its header naming Windows-1251, 0xC9, so that both programs read the same
# text), then runs `dbf-dump TABLE` and `pgdbf -s cp1251 TABLE` in turns,
# each with its output to /dev/null, RUNS times, and prints the median wall
# times and their ratio pgdbf / dbf-dump (goal: at least 2).
#
# Usage: bench/dbf/dbf_dump_vs_pgdbf.sh [BUILD_FOLDER] [RECORDS] [RUNS]
#   BUILD_FOLDER: the optimized build with -DMIROL_BENCH=ON (build/bench);
#   pgdbf is Debian's package of that name, needed only here.
set -euo pipefail

build=${1:-build/bench}
records=${2:-1000000}
runs=${3:-5}
walk_bench=$build/bench/dbf/dbf_walk_bench
dump=$build/tools/dbf-dump
for program in "$walk_bench" "$dump"; do
  [[ -x $program ]] || { echo "build $program first (cmake --build $build)" >&2; exit 1; }
done
command -v pgdbf >/dev/null || { echo "pgdbf is missing: apt-get install pgdbf" >&2; exit 1; }

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$walk_bench" --generate-only --language-id 0xC9 --records "$records" "$folder/"
table=$folder/BENCH.DBF

# Seconds of wall time of one run of the command.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.6f\n", ns / 1e9 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Both programs see the file in the page cache.
cat "$table" > /dev/null
dump_times=() pgdbf_times=()
for ((run = 0; run < runs; ++run)); do
  dump_times+=("$(seconds "$dump" "$table")")
  pgdbf_times+=("$(seconds pgdbf -s cp1251 "$table")")
done
dump_median=$(printf '%s\n' "${dump_times[@]}" | median)
pgdbf_median=$(printf '%s\n' "${pgdbf_times[@]}" | median)
printf 'medians of %d runs: dbf-dump %.3f s, pgdbf -s cp1251 %.3f s\n' "$runs" "$dump_median" "$pgdbf_median"
awk -v dump="$dump_median" -v pgdbf="$pgdbf_median" \
  'BEGIN { printf "pgdbf / dbf-dump %.2f (goal: at least 2)\n", pgdbf / dump }'
