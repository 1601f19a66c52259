#!/usr/bin/env bash
# Fuzzes the index file reader (data/mdx) with libFuzzer and AddressSanitizer.
#   scripts/fuzz-mdx.sh [seconds]        default 600
# New inputs go to a scratch corpus in build-fuzz-mdx/; copy small interesting ones into
# tests/data/mdx/fuzz/corpus/, where the regression test replays them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz-mdx
seconds=${1:-600}
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$root" \
  "$root"/data/mdx/*.cpp "$root"/tests/data/mdx/fuzz/MdxFuzzCase.cpp "$root"/tests/data/mdx/fuzz/fuzz_mdx.cpp \
  -o "$out/fuzz_mdx"
cp -n "$root"/tests/data/mdx/fuzz/corpus/* "$out/corpus/" 2>/dev/null || true
"$out/fuzz_mdx" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=1024 \
  -artifact_prefix="$out/" "$out/corpus"
