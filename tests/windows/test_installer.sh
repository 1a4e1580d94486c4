#!/usr/bin/env bash
# The desk installer under Wine, as on a new desk: a Wine prefix of its own
# (its home folder too, so that shortcuts land there), the installer run
# silently, the program started from the installed folder signing in by itself
# with a password remembered in clear text by an earlier build, an install over
# it keeping what the desk made, the uninstaller leaving no program files, and
# the uninstaller asked to remove everything.
#
#   test_installer.sh BUILD-DIR BIN-DIR
#
# BUILD-DIR is build/windows after scripts/build-windows; BIN-DIR the build's
# program folder, whose offscreen platform plugin the program is run with and
# whose update-sign signs the update server's version files. The sandbox
# database must be running (scripts/build-windows test starts it), and the
# update server's port free (the program has its address compiled in).
set -euo pipefail
build=$1 bin=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
folder="$build/csadmin"
ca="$build/signing/ca.pem"
mapfile -t setups < <(ls -t "$build"/csadmin-setup*.exe 2>/dev/null)
[ ${#setups[@]} -gt 0 ] && [ -f "$ca" ] ||
  { echo "FAIL: no installer in $build: scripts/build-windows --demo-key makes it" >&2; exit 1; }
setup=${setups[0]}

tmp=$(mktemp -d)
export HOME="$tmp/home" WINEPREFIX="$tmp/prefix" WINEDEBUG=-all LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8
# No menu entries of the host for the prefix's shortcuts.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WINEPATH
mkdir -p "$HOME"
server_pid=""
trap '[ -z "$server_pid" ] || kill "$server_pid"; wineserver -k 2>/dev/null || true; rm -rf "$tmp"' EXIT
failures=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what" >&2; failures=$((failures + 1)); fi
}

wineboot --init >/dev/null 2>&1
# A Windows folder of the prefix as a Linux path.
unix_path() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
# A registry value as text ("" when absent); reg prints in the console's code page.
reg_value() {
  wine reg query "$1" /v "$2" 2>/dev/null | iconv -f CP949 -t UTF-8 | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
run_setup() { wine "$setup" "$@" >/dev/null 2>&1 && wineserver -w; }
run_uninstaller() { wine "$inst/uninstall.exe" "$@" >/dev/null 2>&1 && wineserver -w; }

inst="$(unix_path '%LOCALAPPDATA%')/Programs/csadmin"
inst_windows='C:\users\'"$(wine cmd /c echo %USERNAME% 2>/dev/null | tr -d '\r')"'\AppData\Local\Programs\csadmin'
menu_link="$(unix_path '%APPDATA%')/Microsoft/Windows/Start Menu/Programs/C／S 관리자.lnk"
desktop_link="$(unix_path '%USERPROFILE%\Desktop')/C／S 관리자.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\csadmin'
login_key='HKCU\Software\VB and VBA Program Settings\온결 업무관리\Config'
mapfile -t program_files < <(cd "$folder" && find . -type f | sort)

same_files() {
  local f
  for f in "${program_files[@]}"; do cmp -s "$folder/$f" "$inst/$f" || { echo "differs: $f" >&2; return 1; }; done
}
no_program_files() {
  local f
  for f in "${program_files[@]}" ./uninstall.exe; do [ ! -e "$inst/$f" ] || { echo "left: $f" >&2; return 1; }; done
}
# A shortcut names the installed program (ANSI or UTF-16 in the link).
links_to_program() {
  python3 - "$1" "$inst_windows\\csadmin.exe" <<'PY'
import sys
data, target = open(sys.argv[1], "rb").read(), sys.argv[2]
sys.exit(0 if target.encode("utf-16-le") in data or target.encode("latin-1") in data else 1)
PY
}
verifies() { osslsigncode verify -CAfile "$ca" -in "$1" >/dev/null 2>&1; }
# The sign-in has passed once the main window connected to the account database.
# A signed-in program records its session under its account login (the build's).
account_user=$(sed -n 's/^ACCT_ACCOUNT_DB_USER:STRING=//p' "$build/CMakeCache.txt")
signed_in() { grep -qai "^$account_user=[0-9]" "$inst/config.ini" 2>/dev/null; }

# --- a new desk, silently, without the desktop shortcut ---------------------------
check "installs silently" run_setup /S /NODESKTOP
check "the program folder's files, byte for byte" same_files
check "the uninstaller's signature" verifies "$inst/uninstall.exe"
check "Start-menu shortcut to the program" links_to_program "$menu_link"
check "no desktop shortcut when asked for none" test ! -e "$desktop_link"
check "uninstaller registered for the user" \
  test "$(reg_value "$uninstall_key" UninstallString)" = "\"$inst_windows\\uninstall.exe\""
check "silent uninstall registered" \
  test "$(reg_value "$uninstall_key" QuietUninstallString)" = "\"$inst_windows\\uninstall.exe\" /S"
check "registered under the program's name" test "$(reg_value "$uninstall_key" DisplayName)" = "C/S 관리자"
check "nothing registered for all users" \
  bash -c '! wine reg query "HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\csadmin" >/dev/null 2>&1'

# --- the installed program signs in with a password an earlier build remembered ---
# The update server the program was built with, offering nothing newer: the
# revisions of the installed updater and program, signed with the demo key.
server=$(sed -n 's/^ACCT_UPDATE_SERVER:STRING=//p' "$build/CMakeCache.txt")
revision=$(sed -n 's/^CMAKE_PROJECT_VERSION_PATCH:STATIC=//p' "$build/CMakeCache.txt")
[[ "$server" =~ ^http://([^/:]+):([0-9]+)/?$ ]] || { echo "FAIL: update server $server is not http://host:port" >&2; exit 1; }
updates="$tmp/www/download/자동업데이트_v1"
mkdir -p "$updates"
printf '%s' "$revision" >"$updates/AutoUpdateV1_lastver.txt"
printf '%s' "$revision" >"$updates/csadmin_lastver.txt"
WINEPATH="$(winepath -w "$bin")" wine "$bin/update-sign.exe" sign "$(winepath -w "$root/scripts/serve-updates.key")" \
  "$(winepath -w "$updates")" >/dev/null 2>&1
python3 -m http.server --bind "${BASH_REMATCH[1]}" --directory "$tmp/www" "${BASH_REMATCH[2]}" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/${BASH_REMATCH[1]}/${BASH_REMATCH[2]}") 2>/dev/null && break; sleep 0.1; done
check "update files signed" test -f "$updates/csadmin_lastver.txt.sig"

wine reg add "$login_key" /v issave_passwd /d 1 /f >/dev/null 2>&1
wine reg add "$login_key" /v passwd /d tovan-demo /f >/dev/null 2>&1
check "clear password stored as an earlier build did" test "$(reg_value "$login_key" passwd)" = tovan-demo
# The program checks the servers' certificates against the CA deployed beside it (a site's
# installer carries it, from build-windows --db-ca); here the sandbox's, for this run only.
cp "${ACCT_SANDBOX_DIR:-$root/.sandbox}/tls/ca.pem" "$inst/db-ca.pem"
(cd "$inst" && WINEQT_QPA_PLATFORM=offscreen WINEQT_PLUGIN_PATH="$(winepath -w "$bin")" \
  wine ./csadmin.exe >/dev/null 2>&1) &
for _ in $(seq 240); do signed_in && break; sleep 0.5; done
check "installed program signed in by itself and opened the main window" signed_in
stored=$(reg_value "$login_key" passwd)
check "the remembered password is now kept protected" \
  bash -c '[ -n "$1" ] && [[ "$1" != *tovan-demo* ]]' _ "$stored"
wineserver -k 2>/dev/null || true
wineserver -w
rm -f "$inst/db-ca.pem"

# --- over an older installation ---------------------------------------------------------
mkdir -p "$inst/FormIni" "$inst/log"
printf '[desk]\r\nkept=1\r\n' >>"$inst/config.ini"
cp "$inst/config.ini" "$tmp/config.ini"
echo kept >"$inst/FormIni/FrmMain.ini"
echo kept >"$inst/log/SQLLog_1212_slow.dat"
echo "an older program" >"$inst/csadmin.exe"
check "installs over it" run_setup /S
check "the program replaced" same_files
check "config.ini kept" cmp -s "$tmp/config.ini" "$inst/config.ini"
check "FormIni kept" test "$(cat "$inst/FormIni/FrmMain.ini")" = kept
check "log kept" test "$(cat "$inst/log/SQLLog_1212_slow.dat")" = kept
check "desktop shortcut to the program" links_to_program "$desktop_link"

# --- uninstall: the program goes, what the desk made stays ------------------------
check "uninstalls silently" run_uninstaller /S
check "no program files left" no_program_files
check "no Start-menu shortcut" test ! -e "$menu_link"
check "no desktop shortcut" test ! -e "$desktop_link"
check "no uninstall entry" bash -c '! wine reg query "$1" >/dev/null 2>&1' _ "$uninstall_key"
check "config.ini stays" cmp -s "$tmp/config.ini" "$inst/config.ini"
check "FormIni and log stay" test -f "$inst/FormIni/FrmMain.ini" -a -f "$inst/log/SQLLog_1212_slow.dat"
check "the remembered password stays" test -n "$(reg_value "$login_key" passwd)"

# --- and asked to remove everything ------------------------------------------------------
check "installs again" run_setup /S
check "uninstalls everything when asked" run_uninstaller /S /PURGE
check "the folder is gone" test ! -e "$inst"
check "the remembered password is gone" test -z "$(reg_value "$login_key" passwd)"

[ "$failures" -eq 0 ]
