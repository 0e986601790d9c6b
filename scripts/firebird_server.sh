#!/usr/bin/env bash
# Starts or stops a Firebird 3 server on localhost:3050 for the server-mode
# test: "start" prints "running" when one already answers, "started" when it
# started one (as the firebird user, like the package's service), and fails
# when none can be started; "stop" ends only a server this script started.
set -uo pipefail

port=3050
rundir=/run/firebird3.0
pidfile="$rundir/quarvane-test-fbguard.pid"

# The package's server binds "localhost", which is ::1 on hosts that list it
# first: either loopback address will do.
listening() {
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || (exec 3<>"/dev/tcp/::1/$port") 2>/dev/null
}

as_firebird() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u firebird -- "$@"
  elif [ "$(id -un)" = firebird ]; then
    "$@"
  else
    sudo -n -u firebird -- "$@"
  fi
}

case "${1:-}" in
  start)
    exec 9>/tmp/quarvane-firebird-server.lock
    flock -w 60 9 || { echo "cannot take the start lock" >&2; exit 1; }
    if listening; then echo running; exit 0; fi
    [ -x /usr/sbin/fbguard ] || { echo "firebird3.0-server is not installed" >&2; exit 1; }
    id firebird >/dev/null 2>&1 || { echo "no firebird user" >&2; exit 1; }
    if [ "$(id -u)" -eq 0 ]; then
      install -d -o firebird -g firebird -m 0770 "$rundir"
    fi
    as_firebird /usr/sbin/fbguard -daemon -forever -pidfile "$pidfile" || {
      echo "fbguard did not start" >&2; exit 1; }
    for _ in $(seq 1 100); do
      if listening; then echo started; exit 0; fi
      sleep 0.2
    done
    echo "the Firebird server does not answer on localhost:$port" >&2
    exit 1
    ;;
  stop)
    if [ -f "$pidfile" ]; then
      # The pid file names the server; its parent is the guard, which
      # ends the server when it is ended itself.
      pid="$(cat "$pidfile")"
      guard="$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')"
      if [ -n "$guard" ] && [ "$guard" != 1 ] && ps -o comm= -p "$guard" | grep -q fbguard; then
        kill "$guard" 2>/dev/null || true
      fi
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
      done
      rm -f "$pidfile"
    fi
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
