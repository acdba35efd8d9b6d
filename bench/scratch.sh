# Sourced by the benchmarks: a scratch copy of a built program folder with
# settings of its own, and the headless server started on it.
#
#   scratch_setup PROGRAM_FOLDER   # $work: the scratch folder, $work/www empty;
#                                  # removed at exit, after the server has stopped
#   scratch_serve ROOT PORT [MAX_CLIENTS]   # $server: the headless server's pid;
#                                           # MAX_CLIENTS 128 unless given (0: no limit)

scratch_setup() {
  work=$(mktemp -d)
  server=
  trap scratch_stop EXIT
  cp -r "$1" "$work/prog"
  rm -f "$work/prog/events.log"
  mkdir -p "$work/config" "$work/run" "$work/www"
  chmod 700 "$work/run"
  export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
}

scratch_stop() {
  # The folder goes once the server has stopped writing into it.
  if [ -n "$server" ]; then kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}

scratch_serve() {
  "$work/prog/ostrel" --headless --root "$1" --port "$2" --address 127.0.0.1 \
    --max-clients "${3:-128}" 2>"$work/err" &
  server=$!
  for _ in $(seq 1 100); do grep -q "Serwer uruchomiony" "$work/err" 2>/dev/null && break; sleep 0.1; done
  grep -q "Serwer uruchomiony" "$work/err" || {
    echo "$(basename "$0"): the server did not start:" >&2
    cat "$work/err" >&2
    exit 1
  }
}
