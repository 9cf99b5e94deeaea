#!/usr/bin/env bash
# Instructions per sample of each algorithm through the whole engine, on the
# narrow and the wide path, counted by callgrind (steady under load, unlike
# wall-clock time). Usage: instructions.sh [path/to/oq_output_dump]
set -euo pipefail
dump=${1:-build/bench/oq_output_dump}
names=(Plate Hall Room Spring Charon Halo Mirror Gate Drift Dust)
samples=$((282 * 512))
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-8s %10s %10s\n' "" narrow wide
for a in $(seq 0 9); do
  row=()
  for wide in 0 1; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect='oq::Engine::process*' \
      "$dump" --run "$a" "$wide" >/dev/null 2>"$out/log"
    ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/log")
    row+=("$(awk -v ir="$ir" -v n="$samples" 'BEGIN { printf "%.1f", ir / n }')")
  done
  printf '%-8s %10s %10s\n' "${names[$a]}" "${row[@]}"
done
