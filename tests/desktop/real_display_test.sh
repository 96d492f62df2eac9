#!/usr/bin/env bash
# The real program on a real X display, used as a person would: log in with the keyboard, open the
# client intake from the menu, store a client, and check the database with the sqlite3 shell (or psql).
#   real_display_test.sh <brezo98> <brezo-db> <brezo98-admin>
# Runs under its own Xvfb, D-Bus session and accessibility bus, in a temporary folder: twice, once on
# the bare display and once under openbox, a stacking window manager (BREZO_WM=none or openbox picks one),
# then once more on the bare display against a private PostgreSQL server set with brezo98-admin
# set-database (BREZO_DB=server).
set -euo pipefail

here=$(dirname "$(realpath "$0")")
# shellcheck source=x11_session.sh
source "$here/x11_session.sh"
for tool in gdbus sqlite3 xprop xwininfo openbox; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "missing at-spi2-core (scripts/setup.sh installs it)" >&2; exit 1; }
if [ -z "${BREZO_WM:-}" ]; then
  for wm in none openbox; do BREZO_WM=$wm bash "$0" "$@"; done
  BREZO_WM=none BREZO_DB=server bash "$0" "$@"
  exit 0
fi
run_in_x_session "$@"

app=$(realpath "$1") db_tool=$(realpath "$2") admin=$(realpath "$3")
# Settings, runtime files and the database stay in the temporary folder.
start_temp_session
director_code='Brezo-2024'
if [ "${BREZO_DB:-file}" = server ]; then
  # A short socket folder of its own, stopped and removed with the session.
  session_server=$(mktemp -d /tmp/bzrd.XXXXXX)
  rmdir "$session_server"
  conninfo=$(bash "$here/../../scripts/pg_server.sh" start "$session_server")
  psql -X -q -v ON_ERROR_STOP=1 "${conninfo/dbname=plantilla/dbname=postgres}" -c 'CREATE DATABASE agencia'
  conninfo=${conninfo/dbname=plantilla/dbname=agencia}
  "$db_tool" create "$conninfo" >/dev/null
  "$admin" set-database "$conninfo" 2>/dev/null || fail "brezo98-admin set-database refused the server"
  # A desk on a server logs in with the server's codes (and no user's), set with the owner's connection.
  printf '%s' "$director_code" | "$admin" set-code directivo "$conninfo" >/dev/null
  printf '%s' 'Admin-9876' | "$admin" set-code administrador "$conninfo" >/dev/null
else
  "$db_tool" create "$tmp/work/bd1.mdb" >/dev/null
  printf '%s' "$director_code" | "$admin" set-code directivo >/dev/null
  printf '%s' 'Admin-9876' | "$admin" set-code administrador >/dev/null
fi

# The accessibility bus, as a desktop session starts it; the program joins it.
a11y_bus=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress)
a11y_bus=$(sed -E "s/^\('(.*)',\)$/\1/" <<<"$a11y_bus")
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
wait_for "the X display" display_up
[ "$BREZO_WM" = none ] || start_openbox
start_app() {
  (cd "$tmp/work" && exec "$app") >"$app_log" 2>&1 &
  app_pid=$!
}
start_app
# Now and then, on a loaded machine, the program is refused by a display that xdotool still reaches
# ("could not connect to display"), before it shows anything: that start is made once more, and said.
for _ in $(seq 100); do
  kill -0 "$app_pid" 2>/dev/null && ! shown 'Inmobiliaria BREZO S.L.' || break
  sleep 0.1
done
if ! kill -0 "$app_pid" 2>/dev/null && grep -q 'could not connect to display' "$app_log"; then
  echo "the program could not reach the display (\"$(head -1 "$app_log")\"); started once more"
  wait "$app_pid" || true
  start_app
fi

# The login stands in front of the splash. It asks for no minimise or maximise box, the menu for both;
# whether the window manager follows is reported, as the program cannot make it.
login=$(wait_window 'Inmobiliaria BREZO S.L.')
splash=$(window_id "$(basename "$app")")  # untitled: the program's name stands for its title
[ -n "$splash" ] || fail "the splash is not shown with the login"
in_front_of "$login" "$splash" || fail "the login is not in front of the splash"
asks_no_min_max "$login" || fail "the login asks for a minimise or maximise box: $(xprop -id "$login" _MOTIF_WM_HINTS)"
wm_report=""
if wm_running && wm_offers_min_max "$login"; then
  wm_report+=" login minimise/maximise offered by the window manager all the same;"
elif wm_running; then
  wm_report+=" login without minimise/maximise;"
fi

# Login: the name, Tab, the director's code, Alt+A. A screen reader finds the boxes by their labels.
atspi() { gdbus call --address "$a11y_bus" --dest "$@" 2>/dev/null; }
atspi_name() {
  atspi "$1" --object-path "$2" --method org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible Name |
    sed -E "s/^\(<'(.*)'>,\)$/\1/"
}
atspi_children() {
  atspi "$1" --object-path "$2" --method org.a11y.atspi.Accessible.GetChildren | grep -oE "/org/a11y/atspi/accessible/[0-9a-z_]+"
}
program_bus=""
find_program() {
  local name
  for name in $(atspi org.a11y.atspi.Registry --object-path /org/a11y/atspi/accessible/root \
                  --method org.a11y.atspi.Accessible.GetChildren | grep -oE "':[0-9.]+'" | tr -d "'"); do
    if [ "$(atspi_name "$name" /org/a11y/atspi/accessible/root)" = "$(basename "$app")" ]; then
      program_bus=$name
      return 0
    fi
  done
  return 1
}
wait_for "the program on the accessibility bus" find_program
# The accessible names under `path`, depth first.
atspi_names() {
  local child
  atspi_name "$program_bus" "$1"
  for child in $(atspi_children "$program_bus" "$1"); do atspi_names "$child"; done
}
names=""
login_named() {
  local name
  names=$(atspi_names /org/a11y/atspi/accessible/root | tr '\n' '|')
  for name in Usuario Clave Aceptar Reset Salir; do
    grep -q "|$name|" <<<"|$names" || return 1
  done
}
for _ in $(seq 100); do login_named && break; sleep 0.3; done
login_named || fail "the login's boxes and buttons are not all named on the accessibility bus; seen: $names"
type_text 'Maria'
xdotool key Tab
type_text "$director_code"
xdotool key alt+a

# Menu: Compra, venta y alquiler; Gestión clientes; Atención a clientes; Alt+A.
menu=$(wait_window 'Menú principal')
wait_for "the login window to close" gone 'Inmobiliaria BREZO S.L.'
! asks_no_min_max "$menu" || fail "the menu asks for no minimise or maximise box"
if wm_running; then wm_offers_min_max "$menu" || fail "the window manager offers the menu no minimise or maximise"; fi
for option in 3 11 12; do click_menu_option "$menu" "$option"; done
xdotool key alt+a

# Intake: the client and the property, box after box with Tab; Alt+A stores them.
intake=$(wait_window 'Atención a Clientes')
fields=(vendedor 'Beatriz' 'Molina' 'Gil' 12345678Z 41 915550123 28001 'Velazquez' 12 Madrid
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

# Under a window manager a click on a work screen behind another raises it: the menu (a spot left of
# its departments) and then the intake (a spot under its property frame), each over the other.
if wm_running; then
  in_front_of "$intake" "$menu" || fail "the intake opened behind the menu"
  click_tw "$menu" 60 1900 200 200
  wait_for "the menu raised by a click" in_front_of "$menu" "$intake"
  click_tw "$intake" 6900 5600 200 200
  wait_for "the intake raised by a click" in_front_of "$intake" "$menu"
  wm_report+=" login in front of the splash; a clicked window raised"
fi

# The database, as the sqlite3 shell or psql reads it.
if [ -n "$session_server" ]; then
  [ ! -e "$tmp/work/bd1.mdb" ] || fail "the program made a file although a server is set"
  stored=$(psql -X -A -t -F '|' "$conninfo" -c \
    'SELECT c."TipoCliente", c."Nombre", c."PrimerApellido", c."SegundoApellido", c."NIF", c."Edad",
            c."Telefono", c."CodigoPostal", c."Calle", c."Numero", c."Localidad", c."ClienteAceptado"::integer,
            p."TipoPropiedad", p."Telefono", p."CodigoPostal", p."Calle", p."Numero", p."Localidad",
            p."Provincia", coalesce(p."Tasacion"::text, $$NULL$$)
       FROM clientes c JOIN propiedades p ON p."NumeroCliente" = c."NumeroCliente"')
else
  stored=$(sqlite3 -separator '|' "$tmp/work/bd1.mdb" \
    "SELECT c.TipoCliente, c.Nombre, c.PrimerApellido, c.SegundoApellido, c.NIF, c.Edad, c.Telefono,
            c.CodigoPostal, c.Calle, c.Numero, c.Localidad, c.ClienteAceptado,
            p.TipoPropiedad, p.Telefono, p.CodigoPostal, p.Calle, p.Numero, p.Localidad, p.Provincia,
            quote(p.Tasacion)
       FROM clientes c JOIN propiedades p ON p.NumeroCliente = c.NumeroCliente")
fi
expected='vendedor|Beatriz|Molina|Gil|12345678Z|41|915550123|28001|Velazquez|12|Madrid|0|piso|915550124|28006|Serrano|3|Madrid|Madrid|NULL'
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
echo "PASS ($BREZO_WM, ${BREZO_DB:-file}): logged in, opened the intake from the menu, stored the client; the database holds it"
[ -z "$wm_report" ] || echo "openbox:$wm_report"
