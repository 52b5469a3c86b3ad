#!/usr/bin/env bash
# Starts what the program folder holds: camsim with a few cameras, Harbeck, then Vistrel in front.
# Background processes end when Vistrel ends.
set -uo pipefail
app=$(cd "$1" && pwd); shift
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT INT TERM
if [[ "${1:-}" == "lanscout" ]]; then
  # Lanscout beside camsim: five cameras that answer every finder family, their web pages and a
  # DDNS service on 127.0.0.1:8808. Lanscout sends its searches to 127.0.0.1 (no broadcast leaves
  # the machine) and listens on ports camsim leaves free.
  settings="$app/lanscout-camsim.ini"
  cat > "$settings" <<'INI'
[FINDER]
DestHost=127.0.0.1
GLocalPort=10001
J7LocalPort=7998
J3Port=18003
J3ListenPort=18002
J3Group=127.0.0.1
DdnsPort=8808
DdnsProxy=127.0.0.1:8808
DdnsDomain=ddns.camsim.test
TrialAdapter=camsim-lo,127.0.9.1,255.255.255.0,127.0.0.1,127.0.0.1
INI
  echo "Starting camsim with 5 cameras on 127.0.0.11-15 and its DDNS service on 127.0.0.1:8808"
  "$app/camsim" --cameras 5 --base-port 37777 --ddns-port 8808 --reply-to-sender --j3-port 18003 \
    --j3-reply 127.0.0.1:18002 &
  pids+=($!)
  sleep 1
  "$app/Lanscout" --settings "$settings"
  exit 0
fi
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
