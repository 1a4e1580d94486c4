#!/usr/bin/env bash
# scripts/install-desk into temporary folders (with the desktop entry in a temporary data home)
# and --uninstall, from the build under test.
#
#   test_install_desk.sh INSTALL-DESK BUILD-DIR
set -euo pipefail
script=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME="$tmp/data" HOME="$tmp/home"
mkdir -p "$HOME"
entry="$XDG_DATA_HOME/applications/csadmin.desktop"
failures=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what" >&2; failures=$((failures + 1)); fi
}
fails() { ! "$@" >/dev/null 2>&1; }
exits() { local want=$1; shift; "$@" >/dev/null 2>&1 && return 1; [ $? -eq "$want" ]; }

# The value of a key of the entry, with the string escapes of desktop entries undone.
value() { python3 - "$entry" "$1" <<'PY'
import sys
key = sys.argv[2] + "="
for line in open(sys.argv[1], encoding="utf-8"):
    line = line.rstrip("\n")
    if line.startswith(key):
        out, it = [], iter(line[len(key):])
        for c in it:
            if c == "\\":
                n = next(it, "")
                out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(n, "\\" + n))
            else:
                out.append(c)
        print("".join(out), end="")
PY
}
# The program an Exec line starts: its first argument with the quoting of desktop entries undone.
exec_program() { value Exec | python3 -c '
import sys
s, out, i = sys.stdin.read(), [], 0
assert s.startswith("\""), s
i = 1
while s[i] != "\"":
    if s[i] == "\\" and s[i + 1] in "\"`$\\":
        i += 1
    out.append(s[i]); i += 1
print("".join(out), end="")'; }

# Blanks, quotes, a dollar and a backslash in the folder name.
folder="$tmp/desk folder/C\$S \"관리자\" a\\b"
printf 'CA\n' >"$tmp/ca.pem"
check "install into a new folder" "$script" "$folder" --build-dir "$build" --demo-key --db-ca "$tmp/ca.pem"
check "servers' CA installed" test "$(cat "$folder/db-ca.pem")" = CA
for f in csadmin AutoUpdateV1.exe filechanger.exe sqllogread csadmin.svg; do
  check "$f installed" test -f "$folder/$f"
done
check "program executable" test -x "$folder/csadmin"
check "desktop entry valid" desktop-file-validate "$entry"
check "entry name" test "$(value Name)" = "C/S 관리자"
check "entry comment in Korean" python3 -c 'import sys; assert any("\uac00" <= c <= "\ud7a3" for c in sys.argv[1])' "$(value Comment)"
check "entry starts the installed program" test "$(exec_program)" = "$folder/csadmin"
check "entry runs in the folder" test "$(value Path)" = "$folder"
check "entry icon is the installed one" test "$(value Icon)" = "$folder/csadmin.svg"

# Again over it: the program's files are replaced, what the program wrote stays.
mkdir -p "$folder/log" "$folder/FormIni"
echo kept >"$folder/log/SQLLog_1212_slow.dat"
check "install again" "$script" "$folder" --build-dir "$build" --demo-key
check "logs kept" test "$(cat "$folder/log/SQLLog_1212_slow.dat")" = kept

# Folders that are not the program's are never installed into nor removed.
mkdir -p "$tmp/other"
echo mine >"$tmp/other/mine.txt"
check "refuses a folder with other files" fails "$script" "$tmp/other" --build-dir "$build" --demo-key
check "refuses to uninstall it" fails "$script" --uninstall "$tmp/other"
check "its files untouched" test "$(cat "$tmp/other/mine.txt")" = mine
check "refuses deployment values for an existing build" fails "$script" "$tmp/new" -DACCT_ACCOUNT_DB_HOST=x \
  --build-dir "$build" --demo-key

check "uninstall" "$script" --uninstall "$folder"
check "folder removed" test ! -e "$folder"
check "entry removed" test ! -e "$entry"
check "parent folder kept" test -d "$tmp/desk folder"

# A desk's program verifies its updates against the publisher's key: the demo key
# (whose secret half is in the repository) and no key at all are refused unless asked for.
mkdir -p "$tmp/nokey"
printf 'ACCT_UPDATE_PUBLIC_KEY:STRING=\n' >"$tmp/nokey/CMakeCache.txt"
check "refuses the demo key unless asked" fails "$script" "$tmp/demo" --build-dir "$build"
check "nothing installed then" test ! -e "$tmp/demo"
check "refuses a build without a key" fails "$script" "$tmp/nokey-folder" --build-dir "$tmp/nokey" --demo-key
check "refuses a new build without a key, before building" \
  exits 2 env -u ACCT_UPDATE_PUBLIC_KEY timeout 60 "$script" "$tmp/new"
check "refuses a new build with a malformed key" exits 2 timeout 60 "$script" "$tmp/new" -DACCT_UPDATE_PUBLIC_KEY=abc
check "nothing installed then" test ! -e "$tmp/new"
# scripts/build-windows keeps the same rule, before it builds anything.
windows="$(dirname "$script")/build-windows"
check "build-windows refuses no key" exits 2 env -u ACCT_UPDATE_PUBLIC_KEY timeout 60 "$windows"
check "build-windows refuses the demo key unless asked" \
  exits 2 env ACCT_UPDATE_PUBLIC_KEY="$(cat "$(dirname "$script")/serve-updates.pub")" timeout 60 "$windows"
# A desk build signs in with the site's desk login, never root or a sandbox login whose
# password is in the repository, and checks the servers' certificates unless told otherwise by
# name. Both scripts refuse before building anything.
key="$(printf '%064d' 7)"
site_login=(-DACCT_ACCOUNT_DB_USER=csdesk -DACCT_ACCOUNT_DB_PASSWORD=site-own-secret)
for tool in install-desk build-windows; do
  run=("$(dirname "$script")/$tool")
  [ "$tool" = install-desk ] && run+=("$tmp/new")
  check "$tool refuses a desk build without the account login" \
    exits 2 env -u ACCT_ACCOUNT_DB_USER -u ACCT_ACCOUNT_DB_PASSWORD ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 "${run[@]}"
  check "$tool refuses the administrative login" exits 2 env ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 "${run[@]}" \
    -DACCT_ACCOUNT_DB_USER=root -DACCT_ACCOUNT_DB_PASSWORD=site-own-secret --db-ca "$tmp/ca.pem"
  for password in 'vqrtnzbkp4..' sandbox-desk-4417; do
    check "$tool refuses the sandbox password $password" exits 2 env ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 \
      "${run[@]}" -DACCT_ACCOUNT_DB_USER=csdesk -DACCT_ACCOUNT_DB_PASSWORD="$password" --db-ca "$tmp/ca.pem"
  done
  check "$tool refuses a checked transport without the servers' CA" \
    exits 2 env ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 "${run[@]}" "${site_login[@]}"
  check "$tool refuses an unknown transport" \
    exits 2 env ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 "${run[@]}" "${site_login[@]}" -DACCT_DB_TLS=plain
done
check "nothing installed then" test ! -e "$tmp/new"
check "build-windows takes no deployment value for its tests" exits 2 timeout 60 "$windows" -DACCT_DB_TLS=off test
# The deployment values from an existing build are checked as well.
mkdir -p "$tmp/rootbuild"
printf 'ACCT_UPDATE_PUBLIC_KEY:STRING=%s\nACCT_ACCOUNT_DB_USER:STRING=root\nACCT_ACCOUNT_DB_PASSWORD:STRING=x\n' "$key" \
  >"$tmp/rootbuild/CMakeCache.txt"
check "install-desk refuses an existing build made with root" exits 2 "$script" "$tmp/new" --build-dir "$tmp/rootbuild"

# A desk build is signed with the publisher's certificate, or not made.
check "build-windows refuses a desk build without a signing certificate" \
  exits 2 env -u ACCT_SIGN_PKCS12 -u ACCT_SIGN_CERT -u ACCT_SIGN_KEY \
  ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 "$windows" "${site_login[@]}" -DACCT_DB_TLS=off
check "build-windows refuses a certificate it cannot read" \
  exits 2 env -u ACCT_SIGN_CERT ACCT_SIGN_PKCS12="$tmp/none.p12" \
  ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 "$windows" "${site_login[@]}" -DACCT_DB_TLS=off

# The default folder is under the data home.
check "install into the default folder" "$script" --build-dir "$build" --demo-key
check "default folder" test -x "$XDG_DATA_HOME/csadmin/csadmin"
check "uninstall the default folder" "$script" --uninstall
check "default folder removed" test ! -e "$XDG_DATA_HOME/csadmin"

[ "$failures" -eq 0 ]
