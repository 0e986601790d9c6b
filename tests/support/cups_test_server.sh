#!/usr/bin/env bash
# A private print server for the printer and print tests: its own folder, a
# local socket instead of a network port, no browsing, and a backend that
# keeps each job: a queue with the address qzfile:FOLDER writes job N to
# FOLDER/N.prn (the document as the queue received it).
#   cups_test_server.sh start DIR   starts it; prints the socket path
#   cups_test_server.sh queue DIR NAME URI   adds an enabled queue
#   cups_test_server.sh class DIR QUEUE CLASS   adds a queue to a class
#   cups_test_server.sh stop DIR    stops the server started in DIR
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin"
cmd=${1:?start or stop}
dir=${2:?folder}

case "$cmd" in
start)
  command -v cupsd >/dev/null || { echo "cupsd is not installed" >&2; exit 2; }
  mkdir -p "$dir"/{state,cache,spool,tmp,log,ppd,bin/backend}
  chmod 0755 "$dir"
  # The server's own programs, and the backend that keeps the jobs.
  for x in /usr/lib/cups/*; do [ "${x##*/}" = backend ] || ln -sfn "$x" "$dir/bin/"; done
  for x in /usr/lib/cups/backend/*; do ln -sfn "$x" "$dir/bin/backend/"; done
  cat >"$dir/bin/backend/qzfile" <<'BACKEND'
#!/bin/sh
# Lists itself without arguments; otherwise job $1 (document $6, else
# standard input) goes to the folder of its address.
[ $# -eq 0 ] && { echo 'direct qzfile "Unknown" "Test job keeper"'; exit 0; }
out="${DEVICE_URI#qzfile:}/$1.prn"
if [ -n "$6" ]; then cat "$6"; else cat; fi >"$out.part" && mv "$out.part" "$out"
BACKEND
  chmod 0700 "$dir/bin/backend/qzfile"
  sock="$dir/cups.sock"
  cat >"$dir/cupsd.conf" <<CONF
Listen $sock
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
LogLevel warn
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
<Location />
  Order allow,deny
  Allow all
</Location>
CONF
  cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
StateDir $dir/state
CacheDir $dir/cache
RequestRoot $dir/spool
TempDir $dir/tmp
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
ServerBin $dir/bin
DataDir /usr/share/cups
FileDevice Yes
Sandboxing Relaxed
CONF
  cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
  echo $! >"$dir/cupsd.pid"
  for _ in $(seq 100); do
    if [ -S "$sock" ] && lpstat -h "$sock" -r >/dev/null 2>&1; then
      echo "$sock"
      exit 0
    fi
    kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "cupsd did not start:" >&2
  cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
  "$0" stop "$dir" || true
  exit 1
  ;;
queue)
  lpadmin -h "$dir/cups.sock" -p "${3:?name}" -v "${4:?device address}" -E
  ;;
class)
  lpadmin -h "$dir/cups.sock" -p "${3:?queue}" -c "${4:?class}"
  cupsenable -h "$dir/cups.sock" "$4"
  cupsaccept -h "$dir/cups.sock" "$4"
  ;;
stop)
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/cupsd.pid"
  fi
  ;;
*)
  echo "usage: $0 start|queue|class|stop DIR ..." >&2
  exit 2
  ;;
esac
