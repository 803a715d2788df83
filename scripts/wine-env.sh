# Sourced by the scripts: the environment every Wine run of the project uses.
# A private 64-bit prefix under build/ (so 32- and 64-bit programs both run),
# no debug chatter, no Mono or Gecko installation prompts, no display.
tamberlo_root=${tamberlo_root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX="$tamberlo_root/build/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Creates the prefix once; later runs reuse it.
wine_prefix_ready() {
  if [[ -f "$WINEPREFIX/system.reg" ]]; then
    return 0
  fi
  echo "wine: creating the private prefix $WINEPREFIX (once)"
  mkdir -p "$(dirname "$WINEPREFIX")"
  local log="$tamberlo_root/build/wineboot.log"
  wineboot -i >"$log" 2>&1 || true
  wineserver -w
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "wine: could not create the prefix $WINEPREFIX; wineboot said:" >&2
    cat "$log" >&2
    return 1
  fi
}
