#!/usr/bin/env bash
# Builds the table-file fuzz target with libFuzzer and AddressSanitizer and runs it.
#   scripts/fuzz-dbf.sh [seconds]     (default 600)
# Works in fuzz-build-dbf/ at the project root; new inputs found go to fuzz-build-dbf/corpus, crashes
# to fuzz-build-dbf/crash-*. The kept corpus in tests/data/fuzz/corpus seeds every run.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="$ROOT/fuzz-build-dbf"
SECONDS_TO_RUN="${1:-600}"
mkdir -p "$OUT/obj" "$OUT/corpus"

FLAGS=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I"$ROOT")
objects=()
for src in $(find "$ROOT/data" "$ROOT/lib" "$ROOT/cmc7" -name '*.cpp') "$ROOT/tests/data/fuzz/fuzz_dbf.cpp"; do
  obj="$OUT/obj/$(echo "${src#$ROOT/}" | tr '/' '_').o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$ROOT/data" "$ROOT/lib" "$ROOT/cmc7" -name '*.h' -newer "$obj" | head -1)" ]; then
    clang++ "${FLAGS[@]}" -c "$src" -o "$obj"
  fi
  objects+=("$obj")
done
clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" -o "$OUT/fuzz_dbf"

cd "$OUT"
./fuzz_dbf -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -timeout=10 -rss_limit_mb=1024 \
  -print_final_stats=1 corpus "$ROOT/tests/data/fuzz/corpus"
