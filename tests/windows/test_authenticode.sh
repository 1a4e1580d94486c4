#!/usr/bin/env bash
# The Authenticode signatures of what scripts/build-windows made: every program
# and library of the program folder, the same bytes in the zip, and the
# installer, each verified with osslsigncode against the CA of the build's
# throwaway certificate; a changed byte makes a signature fail.
#
#   test_authenticode.sh BUILD-DIR     (build/windows, after scripts/build-windows)
set -euo pipefail
build=$1
folder="$build/csadmin"
ca="$build/signing/ca.pem"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what" >&2; failures=$((failures + 1)); fi
}
verifies() { osslsigncode verify -CAfile "$ca" -in "$1" >"$tmp/verify.log" 2>&1 || { cat "$tmp/verify.log" >&2; return 1; }; }
refused() { ! osslsigncode verify -CAfile "$ca" -in "$1" >/dev/null 2>&1; }
signer_is_the_build() { osslsigncode verify -CAfile "$ca" -in "$1" 2>/dev/null | grep -q "csadmin test build"; }

for f in "$folder/csadmin.exe" "$ca"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing: scripts/build-windows --demo-key makes it" >&2; exit 1; }
done
mapfile -t setups < <(ls -t "$build"/csadmin-setup*.exe 2>/dev/null)
mapfile -t zips < <(ls -t "$build"/csadmin-windows*.zip 2>/dev/null)
check "an installer beside the program folder" test ${#setups[@]} -eq 1
check "a zip beside the program folder" test ${#zips[@]} -eq 1

# Every PE file in the folder, ours and the libraries shipped with them.
mapfile -t binaries < <(cd "$folder" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
for name in csadmin.exe AutoUpdateV1.exe filechanger.exe sqllogread.exe Qt6Core.dll libmariadb.dll \
  platforms/qwindows.dll; do
  check "$name is in the folder" test -f "$folder/$name"
done
for f in "${binaries[@]}"; do
  check "signature of ${f#./}" verifies "$folder/$f"
done
check "signed by the build's certificate" signer_is_the_build "$folder/csadmin.exe"
check "signature of the installer" verifies "${setups[0]}"

# The zip was made from the signed folder.
mkdir -p "$tmp/zip"
(cd "$tmp/zip" && unzip -q "${zips[0]}")
check "the zip holds the signed folder" diff -r "$folder" "$tmp/zip/csadmin"

# A signature that holds for changed bytes would be worth nothing.
cp "$folder/filechanger.exe" "$tmp/changed.exe"
python3 - "$tmp/changed.exe" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 3] ^= 0x01
open(sys.argv[1], "wb").write(data)
PY
check "a changed program is refused" refused "$tmp/changed.exe"
check "the signature can be taken off" \
  osslsigncode remove-signature -in "$folder/csadmin.exe" -out "$tmp/unsigned.exe" >/dev/null 2>&1
check "an unsigned program is refused" refused "$tmp/unsigned.exe"

[ "$failures" -eq 0 ]
