#!/usr/bin/env bash
# The real program on a real X display, used as a person would: log in with the keyboard, open the
# client intake from the menu, store a client, and check the file with the sqlite3 shell.
#   real_display_test.sh <brezo98> <brezo-db> <brezo98-admin>
# Runs under its own Xvfb, D-Bus session and accessibility bus, in a temporary folder.
set -euo pipefail

if [ -z "${BREZO_IN_SESSION:-}" ]; then
  for tool in xvfb-run xauth dbus-run-session gdbus xdotool sqlite3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  [ -x /usr/libexec/at-spi-bus-launcher ] || { echo "missing at-spi2-core (scripts/setup.sh installs it)" >&2; exit 1; }
  export BREZO_IN_SESSION=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash "$0" "$@"
fi

app=$(realpath "$1") db_tool=$(realpath "$2") admin=$(realpath "$3")
tmp=$(mktemp -d)
app_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid"; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- windows on the display:" >&2
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    echo "  $w '$(xdotool getwindowname "$w")'" >&2
  done
  echo "--- program output:" >&2
  cat "$tmp/app.log" >&2 || true
  exit 1
}
# Polls `cmd...` until it succeeds, for at most 30 seconds.
wait_for() {
  local what=$1; shift
  for _ in $(seq 300); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}
# The id of the one visible window titled exactly $1 (empty when there is none).
window_id() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true; }
shown() { [ -n "$(window_id "$1")" ]; }
gone() { [ -z "$(window_id "$1")" ]; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# Waits for a window, then for the keyboard focus in it (the program activates the windows it shows).
wait_window() {
  local id
  wait_for "window '$1'" shown "$1"
  id=$(window_id "$1")
  wait_for "focus in '$1'" has_focus "$id"
  echo "$id"
}
# A click at a control's centre, its rectangle given in twips inside the window, as designed.
click_tw() {
  local win=$1 left=$2 top=$3 width=$4 height=$5
  xdotool mousemove --window "$win" $(((left + width / 2) / 15)) $(((top + height / 2) / 15)) click 1
}
type_text() { xdotool type --delay 15 "$1"; }

# Settings, runtime files and the database stay in the temporary folder.
export XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$tmp/work"
chmod 700 "$XDG_RUNTIME_DIR"
director_code='Brezo-2024'
printf '%s' "$director_code" | "$admin" set-code directivo >/dev/null
printf '%s' 'Admin-9876' | "$admin" set-code administrador >/dev/null
"$db_tool" create "$tmp/work/bd1.mdb" >/dev/null

# The accessibility bus, as a desktop session starts it; the program joins it.
a11y_bus=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress)
a11y_bus=$(sed -E "s/^\('(.*)',\)$/\1/" <<<"$a11y_bus")
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
(cd "$tmp/work" && exec "$app") >"$tmp/app.log" 2>&1 &
app_pid=$!

# Login: the name, Tab, the director's code, Alt+A.
login=$(wait_window 'Inmobiliaria BREZO S.L.')
registered_apps() {
  gdbus call --address "$a11y_bus" --dest org.a11y.atspi.Registry \
    --object-path /org/a11y/atspi/accessible/root --method org.a11y.atspi.Accessible.GetChildren 2>/dev/null |
    grep -oE "':[0-9.]+'" | tr -d "'"
}
on_a11y_bus() {
  local name
  for name in $(registered_apps); do
    gdbus call --address "$a11y_bus" --dest "$name" --object-path /org/a11y/atspi/accessible/root \
      --method org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible Name 2>/dev/null |
      grep -q "'$(basename "$app")'" && return 0
  done
  return 1
}
wait_for "the program on the accessibility bus" on_a11y_bus
type_text 'Maria'
xdotool key Tab
type_text "$director_code"
xdotool key alt+a

# Menu: Compra, venta y alquiler; Gestión clientes; Atención a clientes; Alt+A.
menu=$(wait_window 'Menú principal')
wait_for "the login window to close" gone 'Inmobiliaria BREZO S.L.'
click_tw "$menu" $((480 + 240)) $((840 + 1440)) 1335 375            # Option3, in Frame1
click_tw "$menu" $((3120 + 240)) $((840 + 2640)) 2535 255           # Option11, in Frame2
click_tw "$menu" $((3120 + 480 + 240)) $((840 + 2880 + 120)) 1935 255  # Option12, in Frame4 in Frame2
xdotool key alt+a

# Intake: the client and the property, box after box with Tab; Alt+A stores them.
intake=$(wait_window 'Atención a Clientes')
fields=(vendedor 'María' 'Muñoz' 'Gil' 12345678Z 41 915550123 28001 'Alcalá' 12 Madrid
        piso 915550124 28006 Serrano 3 Madrid Madrid)
for i in "${!fields[@]}"; do
  [ "$i" -eq 0 ] || xdotool key Tab
  type_text "${fields[$i]}"
done
xdotool key alt+a

# "Cliente insertado", in a box titled with the program's title; Enter answers it.
wait_window 'Brezo98' >/dev/null
xdotool key Return
wait_for "the message box to close" gone 'Brezo98'
kill -0 "$app_pid" 2>/dev/null || fail "the program ended after storing the client"

# The file, as the sqlite3 shell reads it.
stored=$(sqlite3 -separator '|' "$tmp/work/bd1.mdb" \
  "SELECT c.TipoCliente, c.Nombre, c.PrimerApellido, c.SegundoApellido, c.NIF, c.Edad, c.Telefono,
          c.CodigoPostal, c.Calle, c.Numero, c.Localidad, c.ClienteAceptado,
          p.TipoPropiedad, p.Telefono, p.CodigoPostal, p.Calle, p.Numero, p.Localidad, p.Provincia,
          quote(p.Tasacion)
     FROM clientes c JOIN propiedades p ON p.NumeroCliente = c.NumeroCliente")
expected='vendedor|María|Muñoz|Gil|12345678Z|41|915550123|28001|Alcalá|12|Madrid|0|piso|915550124|28006|Serrano|3|Madrid|Madrid|NULL'
[ "$stored" = "$expected" ] || fail "stored rows differ:
  got      $stored
  expected $expected"

# Back to the menu with a click on "&Volver"; a click on "&Salir" there ends the program.
click_tw "$intake" 6000 6720 1215 615
wait_for "the intake window to hide" gone 'Atención a Clientes'
click_tw "$menu" 1680 5040 1095 615
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for "the program to end" ended
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "PASS: logged in, opened the intake from the menu, stored the client; the file holds it"
