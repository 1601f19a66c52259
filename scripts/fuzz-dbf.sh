#!/usr/bin/env bash
# Builds the table-file fuzz target with libFuzzer and AddressSanitizer and runs it.
#   scripts/fuzz-dbf.sh [seconds]     (default 600; scripts/fuzz.sh passes its FUZZ_SECONDS)
# Works in fuzz-build-dbf/ at the project root; new inputs found go to fuzz-build-dbf/corpus, crashes
# to fuzz-build-dbf/crash-*. The kept corpus in tests/data/fuzz/corpus seeds every run.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="$ROOT/fuzz-build-dbf"
SECONDS_TO_RUN="${1:-600}"
mkdir -p "$OUT/corpus"

"$ROOT/scripts/build-fuzzer.sh" "$OUT/fuzz_dbf" "$ROOT/tests/data/fuzz/fuzz_dbf.cpp"

cd "$OUT"
./fuzz_dbf -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -timeout=10 -rss_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix="$OUT/" corpus "$ROOT/tests/data/fuzz/corpus"
