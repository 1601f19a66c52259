#!/usr/bin/env bash
# Starts the program, or explains how when there is no screen to show it on.
set -euo pipefail
exe="$1"; shift || true
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
Morvane precisa de uma tela gráfica, e nenhuma foi encontrada (DISPLAY e WAYLAND_DISPLAY vazios).
Numa máquina sem tela, rode-o numa tela virtual:
    xvfb-run -a make run
ou abra uma sessão gráfica e rode 'make run' nela.
MSG
  exit 1
fi
exec "$exe" "$@"
