#!/usr/bin/env bash
# Starts what the program folder holds: camsim with a few cameras, Harbeck, then Vistrel in front.
# Background processes end when Vistrel ends. One suite per user at a time; the exit status is never 0
# when something ended that should have kept running.
set -uo pipefail
app=$(cd "$1" && pwd); shift
# ./run takes the lock before it builds and hands it over on descriptor 9.
if [[ ${SUITE_LOCK_FD:-} != 9 ]]; then
  source "$(dirname "$0")/suite-lock.sh" || exit 1
fi
declare -A names=()
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT
trap 'exit 130' INT TERM
# The programs do not inherit the lock: it is released when this script ends.
start() { local name=$1; shift; "$@" 9>&- & pids+=($!); names[$!]=$name; }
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
  start camsim "$app/camsim" --cameras 5 --base-port 37777 --ddns-port 8808 --reply-to-sender --j3-port 18003 \
    --j3-reply 127.0.0.1:18002 </dev/null
  sleep 1
  "$app/Lanscout" --settings "$settings" 9>&-
  exit $?
fi
missing=()
# The client's LAN search stays on loopback, where camsim answers, unless Config.ini names an interface.
export PLOVEN_INTERFACE=127.0.0.1
if [[ -x "$app/camsim" ]]; then
  echo "Starting camsim with 4 cameras on 127.0.0.1 (ports 37777-37780); control it with: $app/camsim --send help"
  start camsim "$app/camsim" --cameras 4 --base-port 37777 </dev/null
else
  missing+=("camsim (camera simulator)")
fi
if [[ -x "$app/Harbeck" ]]; then
  echo "Starting Harbeck (recording server on port 9000, every interface unless [REWINDO] LISTEN says otherwise)"
  start Harbeck "$app/Harbeck" </dev/null
else
  missing+=("Harbeck (recording server host)")
fi
if [[ -x "$app/Vistrel" ]]; then
  # Until devices are added on the device page, an empty device table gets the camsim cameras above.
  if [[ -x "$app/camsim-seed" ]]; then "$app/camsim-seed" --cameras 4 --base-port 37777 9>&-; fi
  if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]]; then
    echo "No desktop found: Vistrel runs offscreen (QT_QPA_PLATFORM=offscreen); press Ctrl+C to stop."
    export QT_QPA_PLATFORM=offscreen
  fi
  "$app/Vistrel" 9>&-
  exit $?
fi
missing+=("Vistrel (client)")
echo "Not built yet: ${missing[*]}"
if [[ ${#pids[@]} -eq 0 ]]; then
  exit 1
fi
echo "Press Ctrl+C to stop."
# Without the client in front, the suite runs until its programs end; each ending is reported, and an
# ending without Ctrl+C is a failure.
while [[ ${#names[@]} -gt 0 ]]; do
  ended=0
  wait -n -p ended "${!names[@]}"
  status=$?
  echo "${names[$ended]:-a program} ended (exit status $status)." >&2
  unset "names[$ended]"
done
echo "Every program of the suite has ended." >&2
exit 1
