#!/bin/sh
# Runs a command against a private Xvfb server on a free display, which the
# server picks itself (-displayfd), and stops the server afterwards.
set -eu
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$dir"' EXIT
# The number is written once the server accepts connections.
tries=0
while [ ! -s "$dir/display" ]; do
  if ! kill -0 $server 2>/dev/null || [ $tries -ge 3000 ]; then
    echo "with-xvfb: Xvfb did not start" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.01
done
DISPLAY=":$(cat "$dir/display")"
export DISPLAY
# The tests are about an X session.
unset WAYLAND_DISPLAY
XDG_SESSION_TYPE=x11
export XDG_SESSION_TYPE
"$@"
