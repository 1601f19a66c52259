#!/usr/bin/env bash
# The Debian package as a support person meets it: `make deb` builds it (into BUILD/pacote, from
# the build folder of `make test`), lintian finds no error in it, dpkg installs it (what it depends
# on comes from Debian), the installed program shows its window on a virtual display and keeps its
# files in the user's data folder, the installed morvane-cli validates and records a band, and the
# package goes away again. Runs as root (it installs a package); CMAKE_FLAGS as for `make test`, so
# the build folder is not configured again.
#   scripts/check-deb.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD:-build}}

if [ "$(id -u)" -ne 0 ]; then
  echo "check-deb: rode como root (o pacote é instalado e removido)" >&2
  exit 1
fi

tmp=$(mktemp -d)
xvfb=
instalado=
limpar() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  [ -n "$instalado" ] && dpkg -r morvane >/dev/null 2>&1
  rm -rf "$tmp"
}
trap limpar EXIT
falha() {
  echo "check-deb: $*" >&2
  exit 1
}
etapa() { echo "--- $*"; }

etapa "make deb"
rm -f "$build"/pacote/morvane_*.deb
make --no-print-directory deb BUILD="$build" >"$tmp/make.log" 2>&1 || { tail -40 "$tmp/make.log"; falha "make deb falhou"; }
debs=("$build"/pacote/morvane_*.deb)
[ -f "${debs[0]}" ] && [ ${#debs[@]} -eq 1 ] || falha "make deb não deixou um único pacote em $build/pacote"
deb=${debs[0]}
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"
dpkg-deb --field "$deb" Depends

etapa "lintian"
# Errors fail the check; warnings are shown and allowed.
lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | tee "$tmp/lintian.txt" || falha "lintian achou erros"
echo "lintian: $(grep -c '^E:' "$tmp/lintian.txt" || true) erros, $(grep -c '^W:' "$tmp/lintian.txt" || true) avisos"

etapa "dpkg -i"
instalado=1
if ! dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1; then
  # What the package needs and is missing comes from Debian.
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -f -y -qq >>"$tmp/dpkg.log" 2>&1 ||
    { cat "$tmp/dpkg.log"; falha "as dependências do pacote não se instalaram"; }
fi
dpkg-query -W -f='${Status}\n' morvane | grep -q 'install ok installed' || falha "o pacote não ficou instalado"
for f in /usr/bin/morvane /usr/bin/morvane-cli /usr/share/applications/morvane.desktop \
  /usr/share/metainfo/morvane.metainfo.xml /usr/share/icons/hicolor/scalable/apps/morvane.svg \
  /usr/share/icons/hicolor/48x48/apps/morvane.png /usr/share/doc/morvane/copyright; do
  [ -f "$f" ] || falha "falta $f no pacote instalado"
done
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net /usr/share/metainfo/morvane.metainfo.xml || falha "AppStream inválido"
fi

etapa "morvane na tela virtual"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/tela" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 50); do [ -s "$tmp/tela" ] && break; sleep 0.1; done
[ -s "$tmp/tela" ] || { cat "$tmp/xvfb.log"; falha "o Xvfb não iniciou"; }
export DISPLAY=":$(cat "$tmp/tela")"
# A user of the machine: their home and data folder, none of root's.
mkdir -p "$tmp/casa"
HOME="$tmp/casa" XDG_DATA_HOME="$tmp/casa/dados" XDG_RUNTIME_DIR="$tmp" QT_QPA_PLATFORM=xcb \
  /usr/bin/morvane >"$tmp/morvane.log" 2>&1 &
programa=$!
janela=$(timeout 20 xdotool search --sync --onlyvisible --name 'Morvane' | head -1) || true
titulo=${janela:+$(xdotool getwindowname "$janela")}
vivo=0
kill -0 "$programa" 2>/dev/null && vivo=1
kill "$programa" 2>/dev/null || true
wait "$programa" 2>/dev/null || true
[ -n "$janela" ] && [ "$vivo" = 1 ] || { cat "$tmp/morvane.log"; falha "a janela do morvane instalado não apareceu"; }
echo "janela: $titulo"
[[ $titulo == *"$tmp/casa/dados/Morvane"* ]] || falha "o título não mostra a pasta dos dados do usuário"
[ -d "$tmp/casa/dados/Morvane" ] || falha "a pasta dos dados do usuário não foi criada"
[ ! -e /usr/bin/MORVANE.INI ] && [ ! -e /usr/bin/Cheques.dbf ] || falha "o programa instalado gravou em /usr/bin"

etapa "morvane-cli instalado"
banda='<00123451<0180001235>500000123455:'
mkdir -p "$tmp/pasta"
saida=$(morvane-cli --pasta "$tmp/pasta" validar "$banda") || falha "morvane-cli validar falhou"
echo "$saida"
grep -q '0000012345' <<<"$saida" || falha "morvane-cli validar não deu a conta da banda"
morvane-cli --pasta "$tmp/pasta" gravar --banda "$banda" --valor 12.34 >/dev/null || falha "morvane-cli gravar falhou"
morvane-cli --pasta "$tmp/pasta" listar | grep -qF "$banda" || falha "morvane-cli listar não mostra o cheque gravado"
morvane-cli --pasta "$tmp/pasta" verificar >/dev/null || falha "morvane-cli verificar achou problemas"
# The slip is drawn by Qt; a terminal or a scheduled job has no display, and the command needs none.
hoje=$(date +%F)
morvane-cli --pasta "$tmp/pasta" gravar --banda "$banda" --valor 5 \
  --deposito "$hoje" --emitente 'Sıla ƒ ■ ─' >/dev/null || falha "morvane-cli gravar do borderô falhou"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR \
  morvane-cli --pasta "$tmp/pasta" bordero --dia "$hoje" --saida "$tmp/bordero.pdf" || falha "morvane-cli bordero falhou"
texto=$(pdftotext "$tmp/bordero.pdf" -) || falha "o borderô gravado não é um PDF legível"
grep -qF 'Sıla ƒ ■ ─' <<<"$texto" || falha "o borderô não tem o emitente gravado"

etapa "dpkg -r"
dpkg -r morvane >/dev/null
instalado=
[ ! -e /usr/bin/morvane ] && [ ! -e /usr/bin/morvane-cli ] || falha "o pacote removido deixou os programas"
echo "check-deb: ok"
