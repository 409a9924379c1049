# Sourced by the scripts that need a private X server (run-viewer.sh,
# viewer-soak.sh, run-bench.sh).
#
#   start_private_xvnc DIR [WxH]
#
# Starts Xvnc at WxH (default 1400 x 1050), depth 24, with RandR and GLX, on a display
# number the server picks itself (it writes the number to fd 3 once it
# accepts connections); its log goes to DIR/xvnc.log. On success sets
# xvnc_pid and xvnc_display (":N") and returns 0; returns 1 when the server
# does not come up within 20 s. The caller stops the server (kill $xvnc_pid).
start_private_xvnc() {
  local dir=$1 numfile="$1/xvnc.display" geometry=${2:-1400x1050}
  : >"$numfile"
  # -noreset: a server that resets when its last client leaves takes its
  # socket away for a moment, and the next program started then fails.
  Xvnc -displayfd 3 -geometry "$geometry" -depth 24 -SecurityTypes None -rfbport -1 \
       -nolisten tcp -noreset 3>"$numfile" >"$dir/xvnc.log" 2>&1 </dev/null &
  xvnc_pid=$!
  for _ in $(seq 200); do
    if grep -q '^[0-9]' "$numfile" 2>/dev/null; then
      xvnc_display=":$(head -n1 "$numfile")"
      rm -f "$numfile"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
