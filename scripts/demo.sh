#!/usr/bin/env bash
# make demo: starts the stand-in customs server on a free loopback port, prepares a data
# folder whose options point at it (customer and stored user and password, so the login
# dialog comes prefilled), runs the program on it and stops the server when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
DECLARATIONS=${DECLARATIONS:-300}
SERVER="$BUILD/tools/demo-server/velmaro-demo-server"
CLI="$BUILD/src/cli/velmaro-cli"
PROGRAM="$BUILD/src/app/velmaro"

DATA="$BUILD/demo-daten"
rm -rf "$DATA"
mkdir -p "$DATA"
SERVER_OUT="$DATA/demo-server.log"

# Sample declarations over the last eight weeks, so the period the program offers finds data;
# their statuses move on with every overview after the first, so "Status aktualisieren" shows
# something.
FROM=$(date -d '-56 days' +%F)
TO=$(date +%F)
"$SERVER" --port 0 --declarations "$DECLARATIONS" --from "$FROM" --to "$TO" --status-fortschritt \
  >"$SERVER_OUT" 2>&1 &
SERVER_PID=$!
trap 'kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true' EXIT

PORT=""
for _ in $(seq 100); do
  PORT=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$SERVER_OUT")
  [ -n "$PORT" ] && break
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then
    cat "$SERVER_OUT" >&2
    echo "demo: der Demo-Server ist nicht gestartet." >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$PORT" ]; then
  echo "demo: der Demo-Server meldet keinen Port." >&2
  exit 1
fi
HOST="http://127.0.0.1:$PORT"

export VELMARO_DATA_DIR="$PWD/$DATA"
"$CLI" options init >/dev/null
"$CLI" options set KorvanHost "$HOST"
"$CLI" options set KorvanKdNr 10001
"$CLI" options set KorvanUser demo --scramble
"$CLI" options set KorvanPass demo --scramble
# The demo leaves the user's file types alone.
"$CLI" options set Registered True

cat <<TEXT
Demo-Server: $HOST (Protokoll: $SERVER_OUT)
Datenordner: $VELMARO_DATA_DIR
Konten: Kundennummer 10001, Benutzer demo, Passwort demo (ein Mandant)
        Kundennummer 10002, Benutzer multi, Passwort multi (vier Mandanten)
Im Programm: Daten abrufen -> Meldungen nach Zeitraum, Zeitraum bestätigen, Anmeldung mit OK.
Danach zeigt Daten abrufen -> Status aktualisieren fortgeschrittene Status (fett markiert).
TEXT

"$PROGRAM" "$@"
