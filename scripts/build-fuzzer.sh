#!/usr/bin/env bash
# Builds one libFuzzer executable with clang, AddressSanitizer and UndefinedBehaviorSanitizer: the
# Qt-free libraries (lib, cmc7, data, cadastro) plus the target's own sources.
#   scripts/build-fuzzer.sh EXE SOURCE...
# Objects are kept in fuzz-build/obj at the project root and rebuilt only when their source or a
# header they include changed, so a second fuzzing run starts at once.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
exe=$1
shift
OBJ=$ROOT/fuzz-build/obj
FLAGS=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer -I"$ROOT")
mkdir -p "$OBJ"

# True when OBJ must be rebuilt: missing, or older than anything its dependency file names.
stale() {
  local obj=$1 dep
  [ -f "$obj" ] && [ -f "$obj.d" ] || return 0
  for dep in $(sed -e 's/\\$//' -e '1s/^[^:]*://' "$obj.d"); do
    [ -e "$dep" ] || return 0
    [ "$dep" -nt "$obj" ] && return 0
  done
  return 1
}

libs=()
for d in lib cmc7 data cadastro; do [ -d "$ROOT/$d" ] && libs+=("$ROOT/$d"); done
sources=()
while IFS= read -r -d '' src; do sources+=("$src"); done < <(find "${libs[@]}" -name '*.cpp' -print0 | sort -z)
sources+=("$@")

rm -f "$OBJ/.failed"
objects=()
for src in "${sources[@]}"; do
  src=$(cd "$(dirname "$src")" && pwd)/$(basename "$src")
  obj="$OBJ/$(echo "${src#"$ROOT"/}" | tr '/' '_').o"
  objects+=("$obj")
  stale "$obj" || continue
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  echo "  clang++ ${src#"$ROOT"/}"
  (clang++ "${FLAGS[@]}" -MMD -MF "$obj.d" -c "$src" -o "$obj" || { rm -f "$obj"; touch "$OBJ/.failed"; }) &
done
wait
if [ -e "$OBJ/.failed" ]; then
  echo "Falha ao compilar o alvo de fuzzing $(basename "$exe")." >&2
  exit 1
fi
mkdir -p "$(dirname "$exe")"
clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" -o "$exe"
