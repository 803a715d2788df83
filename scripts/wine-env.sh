# Sourced by the scripts and by scripts/wine-run: the environment every Wine
# run of the project uses. A private 64-bit prefix under build/ (so 32- and
# 64-bit programs both run), no debug chatter, no Mono or Gecko installation
# prompts, no display.
tamberlo_root=${tamberlo_root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX="$tamberlo_root/build/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Seconds the Wine server stays after the last Wine program has ended.
# Debian's wineserver command starts it with -p0, so that it ends with its
# last program; each wine call after a pause then starts a server of its own,
# with a new socket folder whose name it writes into the prefix, and wine
# calls that start at that moment race for it (one fails with "chdir to
# .../server-...: No such file or directory", "fixed a temporary directory
# error", or, for a 64-bit program that Debian's wine starts through
# start.exe, "ShellExecuteEx failed").
wine_server_linger=60

# wine_prefix_ready: creates the prefix if it is not complete, and starts the
# Wine server for the prefix's programs unless one is running. Both under a
# lock on build/wine-prefix.lock, so that programs started at once (three
# Windows test runs, each with several tests) wait for one creation and for
# one server. A prefix is complete once wineboot has created it and its
# server has ended: the file .tamberlo-ready says so.
wine_prefix_ready() {
  if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
    echo "wine: Wine is not installed (no wine or wineserver command): scripts/install-deps.sh installs it" >&2
    return 1
  fi
  mkdir -p "$(dirname "$WINEPREFIX")"
  local status=0
  # The lock's descriptor is closed for every command started under it: the
  # server would keep it, and the lock, for as long as it runs.
  {
    flock 9
    if [[ ! -f "$WINEPREFIX/.tamberlo-ready" ]]; then
      wine_prefix_create 9>&- || status=$?
    fi
    if (( status == 0 )); then
      # Exit status 2: a server is running already, and so are its services.
      wineserver -p"$wine_server_linger" 2>/dev/null 9>&- || status=$?
      if (( status == 0 )); then
        wine_session_start 9>&- || status=$?
      elif (( status == 2 )); then
        status=0
      else
        echo "wine: could not start the Wine server for $WINEPREFIX" >&2
      fi
    fi
  } 9>"$WINEPREFIX.lock"
  return "$status"
}

# wine_session_start: (under the lock, the server just started) starts the
# services of the server's session (services.exe, winedevice.exe, rpcss.exe
# and the rest), which the first Wine program of a server starts and which
# run as long as the server does. Started by a test's program, they would
# keep its output pipes open, and the test's checker would wait for the end
# of its output until the server ends, a minute after the last program; so
# here a program with no output starts them.
wine_session_start() {
  if ! wine cmd /c exit 0 </dev/null >/dev/null 2>&1; then
    echo "wine: could not start the programs of the Wine session for $WINEPREFIX" >&2
    return 1
  fi
}

# wine_prefix_create: (under the lock) creates the prefix; wineboot's output
# goes to build/wineboot.log, shown on failure.
wine_prefix_create() {
  local log
  log="$(dirname "$WINEPREFIX")/wineboot.log"
  echo "wine: creating the private prefix $WINEPREFIX (once)" >&2
  wineboot -i >"$log" 2>&1 || true
  wineserver -w
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "wine: could not create the prefix $WINEPREFIX; wineboot said:" >&2
    cat "$log" >&2
    return 1
  fi
  touch "$WINEPREFIX/.tamberlo-ready"
}
