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
# Exits with the given status, 0 included.
exits-or-ok() { local want=$1 got=0; shift; "$@" >/dev/null 2>&1 || got=$?; [ "$got" -eq "$want" ]; }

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
check "nothing installed or packaged then" test ! -e "$tmp/new" -a ! -e "$tmp/deb"
# scripts/build-windows keeps the same rule, before it builds anything.
windows="$(dirname "$script")/build-windows"
check "build-windows refuses no key" exits 2 env -u ACCT_UPDATE_PUBLIC_KEY timeout 60 "$windows"
check "build-windows refuses the demo key unless asked" \
  exits 2 env ACCT_UPDATE_PUBLIC_KEY="$(cat "$(dirname "$script")/serve-updates.pub")" timeout 60 "$windows"
deb="$(dirname "$script")/build-deb"
check "build-deb refuses no key" exits 2 env -u ACCT_UPDATE_PUBLIC_KEY timeout 60 "$deb" --out "$tmp/deb"
check "build-deb refuses the demo key unless asked" \
  exits 2 env ACCT_UPDATE_PUBLIC_KEY="$(cat "$(dirname "$script")/serve-updates.pub")" timeout 60 "$deb" --out "$tmp/deb"
# A desk build signs in with the site's desk login, never root or a sandbox login whose
# password is in the repository, and checks the servers' certificates unless told otherwise by
# name. Both scripts refuse before building anything.
key="$(printf '%064d' 7)"
site_login=(-DACCT_ACCOUNT_DB_USER=csdesk -DACCT_ACCOUNT_DB_PASSWORD=site-own-secret)
for tool in install-desk build-windows build-deb; do
  run=("$(dirname "$script")/$tool")
  [ "$tool" = install-desk ] && run+=("$tmp/new")
  [ "$tool" = build-deb ] && run+=(--out "$tmp/deb")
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
check "nothing installed or packaged then" test ! -e "$tmp/new" -a ! -e "$tmp/deb"

# Which hosts are this machine itself, and the host of an update server's address.
. "$(dirname "$script")/lib/desk-values.bash"
for host in 127.0.0.1 127.8.9.10 localhost LOCALHOST localhost. db.localhost ::1 '[::1]' 0:0:0:0:0:0:0:1 \
  ::ffff:127.0.0.1 0.0.0.0 ''; do
  check "'$host' is this machine" is_loopback "$host"
done
for host in 10.1.2.3 128.0.0.1 db.example.com localhost.example.com ::2 fe80::1 1270.0.0.1; do
  check "'$host' is another machine" fails is_loopback "$host"
done
while IFS='|' read -r url host; do
  check "the host of $url" test "$(url_host "$url")" = "$host"
done <<'URLS'
http://127.0.0.1:8931|127.0.0.1
https://updates.example.com|updates.example.com
https://updates.example.com:8443/path/?q#f|updates.example.com
https://user:pass@[::1]:443/x|::1
http://[fe80::1]/|fe80::1
updates.example.com:80|updates.example.com
URLS

# A desk build checks members with the function of scripts/sql/member-check.sql and a member login
# of the site's own, and reaches servers of the site's. Both scripts refuse what is not, before
# building anything, and say which value; the statement method and this machine's own servers only
# when asked for by name.
site_values=("${site_login[@]}" -DACCT_MEMBER_DB_USER=deskmember -DACCT_MEMBER_DB_PASSWORD=member-own-secret
  -DACCT_ACCOUNT_DB_HOST=10.1.2.3 -DACCT_MEMBER_DB_HOST=10.1.2.4 -DACCT_UPDATE_SERVER=https://updates.example.com
  -DACCT_DB_TLS=off)
# refused: what | the values given after the site's | what the refusal names
refusals=(
  "the member check by statement|-DACCT_MEMBER_CHECK=statement|ACCT_MEMBER_CHECK"
  "an unknown member check|-DACCT_MEMBER_CHECK=table|ACCT_MEMBER_CHECK"
  "no member login|-DACCT_MEMBER_DB_USER=|no member login"
  "no member password|-DACCT_MEMBER_DB_PASSWORD=|no member login"
  "the read-only member login's sandbox password|-DACCT_MEMBER_DB_PASSWORD=guestviewer5217|member login's password"
  "the desks' member login's sandbox password|-DACCT_MEMBER_DB_PASSWORD=sandbox-desk-4417|member login's password"
  "an account server on 127.0.0.1|-DACCT_ACCOUNT_DB_HOST=127.0.0.1|ACCT_ACCOUNT_DB_HOST"
  "an account server on localhost|-DACCT_ACCOUNT_DB_HOST=localhost|ACCT_ACCOUNT_DB_HOST"
  "no account server|-DACCT_ACCOUNT_DB_HOST=|ACCT_ACCOUNT_DB_HOST"
  "a replica on 127.0.0.2|-DACCT_ACCOUNT_DB_REPLICA_HOST=127.0.0.2|ACCT_ACCOUNT_DB_REPLICA_HOST"
  "a member server on ::1|-DACCT_MEMBER_DB_HOST=::1|ACCT_MEMBER_DB_HOST"
  "an update server on 127.0.0.1|-DACCT_UPDATE_SERVER=http://127.0.0.1:8931|ACCT_UPDATE_SERVER"
  "an update server on [::1]|-DACCT_UPDATE_SERVER=https://[::1]:8443/|ACCT_UPDATE_SERVER"
  "an update server on localhost|-DACCT_UPDATE_SERVER=http://localhost|ACCT_UPDATE_SERVER"
)
for tool in install-desk build-windows build-deb; do
  run=("$(dirname "$script")/$tool")
  [ "$tool" = install-desk ] && run+=("$tmp/new")
  [ "$tool" = build-deb ] && run+=(--out "$tmp/deb")
  for refusal in "${refusals[@]}"; do
    IFS='|' read -r what given named <<<"$refusal"
    check "$tool refuses $what" exits 2 env ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 "${run[@]}" "${site_values[@]}" $given
    check "$tool names it: $named" grep -qF "$named" \
      <(env ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 "${run[@]}" "${site_values[@]}" $given 2>&1 >/dev/null)
  done
  # Values left out are the sandbox's defaults: this machine's servers, the read-only member login.
  check "$tool refuses the default account server" grep -qF ACCT_ACCOUNT_DB_HOST \
    <(env ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 "${run[@]}" "${site_login[@]}" -DACCT_DB_TLS=off \
      -DACCT_MEMBER_DB_USER=deskmember -DACCT_MEMBER_DB_PASSWORD=member-own-secret 2>&1 >/dev/null)
  check "$tool refuses the default member login" grep -qF "no member login" \
    <(env -u ACCT_MEMBER_DB_USER -u ACCT_MEMBER_DB_PASSWORD ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 "${run[@]}" \
      "${site_login[@]}" -DACCT_DB_TLS=off 2>&1 >/dev/null)
  # The member login may come from the environment, as the account login's password may.
  check "$tool takes the member login from the environment" fails grep -qF "member login" \
    <(env ACCT_MEMBER_DB_USER=deskmember ACCT_MEMBER_DB_PASSWORD=member-own-secret ACCT_UPDATE_PUBLIC_KEY="$key" \
      timeout 60 "${run[@]}" "${site_login[@]}" -DACCT_DB_TLS=off 2>&1 >/dev/null)
done
check "nothing installed or packaged then" test ! -e "$tmp/new" -a ! -e "$tmp/deb"

# The same rules for an existing build, from its cache; there the values asked for by name are
# taken (a build folder whose installation installs nothing).
existing_build() {
  local dir=$1
  shift
  mkdir -p "$dir"
  : >"$dir/cmake_install.cmake"
  {
    printf 'ACCT_UPDATE_PUBLIC_KEY:STRING=%s\nACCT_DB_TLS:STRING=off\n' "$key"
    printf 'ACCT_ACCOUNT_DB_USER:STRING=csdesk\nACCT_ACCOUNT_DB_PASSWORD:STRING=site-own-secret\n'
    printf 'ACCT_MEMBER_CHECK:STRING=function\nACCT_MEMBER_DB_USER:STRING=deskmember\n'
    printf 'ACCT_MEMBER_DB_PASSWORD:STRING=member-own-secret\nACCT_ACCOUNT_DB_HOST:STRING=10.1.2.3\n'
    printf 'ACCT_ACCOUNT_DB_REPLICA_HOST:STRING=\nACCT_MEMBER_DB_HOST:STRING=10.1.2.4\n'
    printf 'ACCT_UPDATE_SERVER:STRING=https://updates.example.com\n'
  } >"$dir/CMakeCache.txt"
  local line
  for line in "$@"; do
    sed -i "/^${line%%:*}:/d" "$dir/CMakeCache.txt"
    printf '%s\n' "$line" >>"$dir/CMakeCache.txt"
  done
}
# existing build: what | its cache's lines | options | exit status
while IFS='|' read -r what lines options status; do
  read -ra cache <<<"$lines"
  existing_build "$tmp/built" "${cache[@]}"
  # shellcheck disable=SC2086
  check "install-desk from an existing build: $what" exits-or-ok "$status" "$script" "$tmp/built-folder" \
    --build-dir "$tmp/built" $options </dev/null
  rm -rf "$tmp/built" "$tmp/built-folder"
done <<'BUILDS'
site values|||0
the member check by statement|ACCT_MEMBER_CHECK:STRING=statement||2
the member check by statement, asked for|ACCT_MEMBER_CHECK:STRING=statement|--allow-member-statement|0
the read-only member login's sandbox password|ACCT_MEMBER_DB_PASSWORD:STRING=guestviewer5217|--allow-member-statement|2
an account server on 127.0.0.1|ACCT_ACCOUNT_DB_HOST:STRING=127.0.0.1||2
a replica on 127.0.0.2|ACCT_ACCOUNT_DB_REPLICA_HOST:STRING=127.0.0.2||2
a member server on localhost|ACCT_MEMBER_DB_HOST:STRING=localhost||2
an update server on 127.0.0.1|ACCT_UPDATE_SERVER:STRING=http://127.0.0.1:8931||2
all servers on this machine, asked for|ACCT_ACCOUNT_DB_HOST:STRING=127.0.0.1 ACCT_MEMBER_DB_HOST:STRING=::1 ACCT_UPDATE_SERVER:STRING=http://localhost:8931|--allow-loopback|0
BUILDS
check "build-windows takes no deployment value for its tests" exits 2 timeout 60 "$windows" -DACCT_DB_TLS=off test
# The deployment values from an existing build are checked as well.
mkdir -p "$tmp/rootbuild"
printf 'ACCT_UPDATE_PUBLIC_KEY:STRING=%s\nACCT_ACCOUNT_DB_USER:STRING=root\nACCT_ACCOUNT_DB_PASSWORD:STRING=x\n' "$key" \
  >"$tmp/rootbuild/CMakeCache.txt"
check "install-desk refuses an existing build made with root" exits 2 "$script" "$tmp/new" --build-dir "$tmp/rootbuild"

# A desk build is signed with the publisher's certificate, or not made.
check "build-windows refuses a desk build without a signing certificate" \
  exits 2 env -u ACCT_SIGN_PKCS12 -u ACCT_SIGN_CERT -u ACCT_SIGN_KEY \
  ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 "$windows" "${site_values[@]}"
check "build-windows names the certificate it needs" grep -qF ACCT_SIGN_PKCS12 \
  <(env -u ACCT_SIGN_PKCS12 -u ACCT_SIGN_CERT -u ACCT_SIGN_KEY \
    ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 "$windows" "${site_values[@]}" 2>&1 >/dev/null)
check "build-windows refuses a certificate it cannot read" \
  exits 2 env -u ACCT_SIGN_CERT ACCT_SIGN_PKCS12="$tmp/none.p12" \
  ACCT_UPDATE_PUBLIC_KEY="$key" timeout 60 "$windows" "${site_values[@]}"

# The default folder is under the data home.
check "install into the default folder" "$script" --build-dir "$build" --demo-key
check "default folder" test -x "$XDG_DATA_HOME/csadmin/csadmin"
check "uninstall the default folder" "$script" --uninstall
check "default folder removed" test ! -e "$XDG_DATA_HOME/csadmin"

[ "$failures" -eq 0 ]
