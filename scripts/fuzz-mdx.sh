#!/usr/bin/env bash
# Fuzzes the index file reader (data/mdx) with libFuzzer and AddressSanitizer.
#   scripts/fuzz-mdx.sh [seconds]        default 600; scripts/fuzz.sh passes its FUZZ_SECONDS
# New inputs go to a scratch corpus in build-fuzz-mdx/, crashes to build-fuzz-mdx/crash-*; copy small
# interesting ones into tests/data/mdx/fuzz/corpus/, where the regression test replays them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz-mdx
seconds=${1:-600}
mkdir -p "$out/corpus"
"$root/scripts/build-fuzzer.sh" "$out/fuzz_mdx" \
  "$root"/tests/data/mdx/fuzz/MdxFuzzCase.cpp "$root"/tests/data/mdx/fuzz/fuzz_mdx.cpp
cp -n "$root"/tests/data/mdx/fuzz/corpus/* "$out/corpus/" 2>/dev/null || true
"$out/fuzz_mdx" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus"
