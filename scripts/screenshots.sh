#!/usr/bin/env bash
# Builds, then photographs the main windows into docs/screenshots/ (PNG, cropped to the window): the
# login, the menu, the client intake, the five review screens, the statistics window, the find bar, the
# note that a queue changed at another desk, the export's save dialog, the print dialog, the printed service
# request (its PDF page as a picture), the backup window and the import window (its preview, then the rows
# imported), over a demo database and the demo access codes, on a virtual
# display driven with xdotool.
#   bash scripts/screenshots.sh [build folder, default build]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=../tests/desktop/x11_session.sh
source tests/desktop/x11_session.sh
if [ -z "${BREZO_IN_SESSION:-}" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh "${1:-build}"
fi
run_in_x_session "$@"

build=${1:-build}
[[ $build = /* ]] || build=$root/$build
out=$root/docs/screenshots
start_temp_session
mkdir -p "$out"
printf 'd' | "$build/brezo98-admin" set-code directivo >/dev/null
printf 'a' | "$build/brezo98-admin" set-code administrador >/dev/null
"$build/brezo-db" demo "$tmp/work/bd1.mdb" >/dev/null

# Spanish dates and texts, as at the agency (Qt reads the language from LANG). The print dialog offers
# a PDF file in the home folder: here the working folder.
export QT_QPA_PLATFORM=xcb
(cd "$tmp/work" && HOME=$tmp/work LANG=es_ES.UTF-8 LC_ALL='' exec "$build/brezo98") >"$app_log" 2>&1 &
app_pid=$!

# The window as it settles: taken again until two takes agree.
shot() {
  local name=$1 id=$2 _
  import -window "$id" "$tmp/a.png"
  for _ in $(seq 20); do
    sleep 0.2
    import -window "$id" "$tmp/b.png"
    if cmp -s <(convert "$tmp/a.png" rgba:-) <(convert "$tmp/b.png" rgba:-); then break; fi
    mv "$tmp/b.png" "$tmp/a.png"
  done
  convert "$tmp/a.png" -strip -colors 256 "PNG8:$out/$name.png"
  echo "$out/$name.png"
}

login=$(wait_window 'Inmobiliaria BREZO S.L.')
type_text 'maria'
xdotool key Tab
type_text 'd'
shot login "$login"
xdotool key alt+a

menu=$(wait_window 'Menú principal')
wait_for "the login window to close" gone 'Inmobiliaria BREZO S.L.'
for option in 3 11 12; do click_menu_option "$menu" "$option"; done
shot menu "$menu"
xdotool key alt+a

intake=$(wait_window 'Atención a Clientes')
fields=(vendedor 'Beatriz' 'Molina' 'Gil' 12345678Z 41 915550123 28001 'Velazquez' 12 Madrid
        piso 915550124 28006 Serrano 3 Madrid Madrid)
for i in "${!fields[@]}"; do
  [ "$i" -eq 0 ] || xdotool key Tab
  type_text "${fields[$i]}"
done
shot intake "$intake"
# Ctrl+I: the import window over the sample file with two rows more that the intake refuses, then the
# rows imported, each with its outcome, as the report beside the file lists them.
sheet="$tmp/work/clientes.csv"
{
  cat docs/ejemplo-importacion.csv
  printf '%s\n' 'vendedor;Rosa;Martín;Vidal;123456789X;cuarenta;611222333;08001;Calle Pelai;5;Barcelona;piso;;933334455;08001;Calle Pelai;5;Barcelona;Barcelona' \
    'comprador;Pablo;Romero;Díaz;67890123M;38;622333444;50001;Calle Alfonso I;7;Zaragoza;ático;1.234.5;;;;;Zaragoza;Zaragoza'
} >"$sheet"
xdotool key ctrl+i
importing=$(wait_window 'Importar clientes')
xdotool key alt+e
wait_window 'Elegir la hoja de cálculo' >/dev/null
type_text "$sheet"
xdotool key Return
wait_for "the file chooser to close" gone 'Elegir la hoja de cálculo'
sleep 2
shot importar-vista-previa "$importing"
xdotool windowfocus --sync "$importing"
xdotool key alt+i
report() { [ -s "$tmp/work/clientes-informe.csv" ]; }
wait_for "the import's report" report
sleep 1
shot importar-informe "$importing"
xdotool key alt+c
wait_for "'Importar clientes' to close" gone 'Importar clientes'
xdotool windowfocus --sync "$intake"
xdotool key alt+v
wait_for "the intake window to hide" gone 'Atención a Clientes'

# Ctrl+F, a text, Enter: the find bar over the grid, on the entry found.
find_bar() {
  xdotool key ctrl+f
  type_text 'fernandez'
  xdotool key Return
  sleep 1
  shot buscar "$1"
  xdotool key Escape
}

# Another desk's edit, made with the sqlite3 shell while the screen is open: the note over the grid,
# then F5 reads the queue again.
news_note() {
  sqlite3 "$tmp/work/bd1.mdb" "UPDATE clientes SET Telefono = '915550199'
    WHERE NumeroCliente = (SELECT min(NumeroCliente) FROM ClientesPendientes)"
  sleep 2.5
  shot aviso "$1"
  xdotool key F5
}

# Ctrl+E: the save dialog offering the two kinds of spreadsheet; then the queue written and its message.
export_queue() {
  local dialog
  xdotool key ctrl+e
  dialog=$(wait_window 'Exportar «Clientes pendientes de aceptación»')
  sleep 1
  shot exportar "$dialog"
  xdotool key ctrl+a
  type_text "$tmp/work/pendientes.xlsx"
  xdotool key Return
  exported() { [ -s "$tmp/work/pendientes.xlsx" ]; }
  wait_for "the exported queue" exported
  wait_window 'Brezo98' >/dev/null
  xdotool key Return
  xdotool windowfocus --sync "$1"
}

# "Imprimir solicitud" ticked, the service accepted, its message answered: the print dialog, then the
# page it prints to a PDF file, as a picture.
print_request() {
  local id=$1 caption=$2 dialog pdf="$tmp/work/Solicitud de servicio.pdf"
  click_tw "$id" 1560 6075 255 255  # the print box, in the button bar docked above the data bar
  xdotool key alt+a
  wait_window 'Brezo98' >/dev/null
  xdotool key Return
  dialog=$(wait_window 'Imprimir')
  shot imprimir "$dialog"
  xdotool key Return
  printed() { [ -s "$pdf" ]; }
  wait_for "the PDF of the service request" printed
  sleep 1
  pdftoppm -png -r 60 -singlefile "$pdf" "$tmp/page"
  convert "$tmp/page.png" -strip -colors 256 "PNG8:$out/solicitud-servicio.png"
  echo "$out/solicitud-servicio.png"
  wait_for "'$caption' after printing" shown "$caption"
  xdotool windowfocus --sync "$id"
}

# Each review screen from the menu: options, Aceptar, the picture, Volver.
review() {
  local name=$1 caption=$2 id option
  shift 2
  xdotool windowraise "$menu" windowfocus --sync "$menu"
  for option in "$@"; do click_menu_option "$menu" "$option"; done
  xdotool key alt+a
  id=$(wait_window "$caption")
  shot "$name" "$id"
  case $name in
    clientes-pendientes) find_bar "$id"; news_note "$id"; export_queue "$id" ;;
    propiedades-servicio) print_request "$id" "$caption" ;;
  esac
  if [ "$name" = contratos-modificados ]; then
    click_tw "$id" 9840 4320 975 375  # "Volver", without an access key on this screen
  else
    xdotool key alt+v
  fi
  wait_for "'$caption' to close" gone "$caption"
}
review clientes-pendientes 'Clientes pendientes de aceptación' 1 6 8
review contratos-pendientes 'Contratos pendientes de confirmación' 1 5
review propiedades-servicio 'Propiedades pendientes de servicio' 2 10
review contratos-modificados 'Contratos modificados' 3 11 13
review propiedades-tasacion 'Propiedades pendientes de tasacion' 3 14

# "Estadísticas" as the director opens it; its charts come from a thread of their own.
xdotool windowraise "$menu" windowfocus --sync "$menu"
for option in 1 6 7; do click_menu_option "$menu" "$option"; done
xdotool key alt+a
stats=$(wait_window 'Estadísticas')
sleep 3
shot estadisticas "$stats"
xdotool key alt+v
wait_for "'Estadísticas' to close" gone 'Estadísticas'
# The backup window after a copy made by hand (the day's automatic copy was made at the login).
xdotool windowraise "$menu" windowfocus --sync "$menu"
click_menu_option "$menu" 4
xdotool key alt+a
backup=$(wait_window 'Copia de seguridad')
xdotool key alt+h
copied() { [ "$(find "$tmp/copias" -name 'bd1-*.mdb' | wc -l)" -ge 1 ] && ! [ -e "$tmp/copias/"bd1-*.mdb-wal ]; }
wait_for "the copy made by hand" copied
sleep 1
shot copia-seguridad "$backup"
xdotool key alt+v
wait_for "'Copia de seguridad' to close" gone 'Copia de seguridad'

xdotool windowraise "$menu" windowfocus --sync "$menu"
click_tw "$menu" 1680 5040 1095 615  # "&Salir"
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for "the program to end" ended
app_pid=""

# "Estadísticas" once more, on a demo database on a private PostgreSQL server (the desk's setting
# pointed at it, the codes on the server).
session_server=$(mktemp -d /tmp/bzss.XXXXXX)
rmdir "$session_server"
conninfo=$(bash scripts/pg_server.sh start "$session_server")
psql -X -q -v ON_ERROR_STOP=1 "${conninfo/dbname=plantilla/dbname=postgres}" -c 'CREATE DATABASE agencia'
conninfo=${conninfo/dbname=plantilla/dbname=agencia}
"$build/brezo-db" demo "$conninfo" >/dev/null
"$build/brezo98-admin" set-database "$conninfo" >/dev/null 2>&1
printf 'd' | "$build/brezo98-admin" set-code directivo "$conninfo" >/dev/null
(cd "$tmp/work" && HOME=$tmp/work LANG=es_ES.UTF-8 LC_ALL='' exec "$build/brezo98") >"$app_log" 2>&1 &
app_pid=$!
wait_window 'Inmobiliaria BREZO S.L.' >/dev/null
type_text 'maria'
xdotool key Tab
type_text 'd'
xdotool key alt+a
menu=$(wait_window 'Menú principal')
wait_for "the login window to close" gone 'Inmobiliaria BREZO S.L.'
for option in 1 6 7; do click_menu_option "$menu" "$option"; done
xdotool key alt+a
stats=$(wait_window 'Estadísticas')
sleep 3
shot estadisticas-servidor "$stats"
xdotool key alt+v
wait_for "'Estadísticas' to close" gone 'Estadísticas'
xdotool windowraise "$menu" windowfocus --sync "$menu"
click_tw "$menu" 1680 5040 1095 615  # "&Salir"
wait_for "the program to end" ended
app_pid=""
