#!/usr/bin/env bash
# Starts what the program folder holds: camsim with a few cameras, Harbeck, then Vistrel in front.
# Background processes end when Vistrel ends.
set -uo pipefail
app=$(cd "$1" && pwd); shift
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT INT TERM
missing=()
# The client's LAN search stays on loopback, where camsim answers, unless Config.ini names an interface.
export PLOVEN_INTERFACE=127.0.0.1
if [[ -x "$app/camsim" ]]; then
  echo "Starting camsim with 4 cameras on 127.0.0.1 (ports 37777-37780)"
  "$app/camsim" --cameras 4 --base-port 37777 &
  pids+=($!)
else
  missing+=("camsim (camera simulator)")
fi
if [[ -x "$app/Harbeck" ]]; then
  echo "Starting Harbeck (recording server on port 9000)"
  "$app/Harbeck" &
  pids+=($!)
else
  missing+=("Harbeck (recording server host)")
fi
if [[ -x "$app/Vistrel" ]]; then
  if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]]; then
    echo "No desktop found: Vistrel runs offscreen (QT_QPA_PLATFORM=offscreen); press Ctrl+C to stop."
    export QT_QPA_PLATFORM=offscreen
  fi
  "$app/Vistrel"
else
  missing+=("Vistrel (client)")
fi
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Not built yet: ${missing[*]}"
  [[ ${#pids[@]} -gt 0 ]] && { echo "Press Ctrl+C to stop."; wait; }
fi
