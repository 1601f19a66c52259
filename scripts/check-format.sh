#!/usr/bin/env bash
# Fails when a C++ source differs from the house style in .clang-format, and says where.
#   scripts/check-format.sh          check (CI runs this)
#   scripts/check-format.sh --fix    rewrite the files in place (`make format`)
# Looks at the files git knows about plus new ones not ignored, so a file about to be added is
# checked before its first commit too.
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "clang-format não encontrado: rode scripts/setup-deps.sh" >&2
  exit 1
fi

files=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] && files+=("$f")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -zu)

if [ ${#files[@]} -eq 0 ]; then
  echo "Nenhum arquivo .cpp/.h encontrado." >&2
  exit 1
fi

if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$CLANG_FORMAT" -i --style=file
  echo "Formatados ${#files[@]} arquivos."
  exit 0
fi

# One clang-format per batch keeps the check quick. The first differences are shown in full, then
# one line per file, so a tree that was never formatted does not bury the rest of the CI log.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$CLANG_FORMAT" --dry-run -Werror --style=file 2>"$report"; then
  echo "Formatação: ${#files[@]} arquivos conferidos, todos no estilo da casa."
  exit 0
fi
head -n 60 "$report" >&2
echo "..." >&2
echo "Arquivos fora do estilo da casa (diferenças por arquivo):" >&2
grep -oE '^[^:]+\.(cpp|h):[0-9]+:[0-9]+: (error|warning)' "$report" | cut -d: -f1 | sort | uniq -c | sort -rn >&2
echo "Corrija com 'make format'." >&2
exit 1
