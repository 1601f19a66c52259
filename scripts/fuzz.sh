#!/usr/bin/env bash
# Runs every fuzz target for a while, one after the other.
#   scripts/fuzz.sh                  60 seconds of fuzzing each
#   FUZZ_SECONDS=600 scripts/fuzz.sh
# The time is fuzzing time: building a target first is not counted. Stops at the first target that
# finds a fault (its script says where the crashing input was written).
set -euo pipefail
cd "$(dirname "$0")"
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
case "$FUZZ_SECONDS" in
  '' | *[!0-9]*) echo "FUZZ_SECONDS deve ser um número inteiro de segundos, não '$FUZZ_SECONDS'" >&2; exit 2 ;;
esac
for f in fuzz-*.sh; do
  [ -x "$f" ] || continue
  echo "== $f ($FUZZ_SECONDS s)"
  "./$f" "$FUZZ_SECONDS"
done
