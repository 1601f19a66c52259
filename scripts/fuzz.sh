#!/usr/bin/env bash
# Runs every fuzz target for a while (FUZZ_SECONDS each, default 60).
set -euo pipefail
cd "$(dirname "$0")"
for f in fuzz-*.sh; do
  [ -x "$f" ] || continue
  echo "== $f"
  "./$f"
done
