# Sourced by ./run and tools/start-suite.sh: takes the per-user lock of a running suite on descriptor 9,
# or says that the suite already runs and fails.
rundir=${XDG_RUNTIME_DIR:+$XDG_RUNTIME_DIR/tovrel}
rundir=${rundir:-/tmp/tovrel-$(id -u)}
mkdir -p "$rundir" && chmod 700 "$rundir"
exec 9>"$rundir/suite.lock"
if ! flock -n 9; then
  echo "The suite is already running (started by another ./run). Stop that one first." >&2
  false
fi
