# Sourced by the scripts that keep an orxiosvr running while they work.
# start_server PROGRAM FOLDER: starts it in the foreground mode on a free
# port, its settings store and its output (server.out, server.err) in
# FOLDER, and waits for its "listening" line; sets port and server_pid.
# stop_server: stops it by its process id and waits for it to end.
server_pid=
start_server() {
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  rm -f "$2/server.out" # a line of an earlier server is no answer
  ORX_REGISTRY_FILE="$2/settings.reg" "$1" -console -P:"$port" >"$2/server.out" 2>"$2/server.err" &
  server_pid=$!
  for _ in $(seq 1 100); do
    grep -q "listening on port" "$2/server.out" 2>/dev/null && break
    sleep 0.1
  done
}
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    server_pid=
  fi
}
