#!/usr/bin/env bash
# Configures BUILD once, and again whenever the flags differ from those it was configured with.
#   scripts/configure.sh BUILD [cmake arguments...]
# The arguments of the last successful configure are kept in BUILD/.morvane-configure. A change
# starts from a fresh cache, so a flag that was dropped really goes away instead of lingering there.
set -euo pipefail
build=$1
shift
stamp=$build/.morvane-configure
wanted=$(printf '%q ' "$@")

if [ -f "$build/build.ninja" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi

fresh=()
if [ -f "$build/CMakeCache.txt" ]; then
  echo "Configuração de $build mudou; reconfigurando."
  fresh=(--fresh)
fi
rm -f "$stamp"
cmake "${fresh[@]}" -S . -B "$build" "$@" >/dev/null
printf '%s' "$wanted" >"$stamp"
