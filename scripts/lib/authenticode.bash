# How scripts/build-windows signs what it makes (sourced; $root is the checkout).
#
# A desk build is signed with the publisher's code-signing certificate named by
# ACCT_SIGN_PKCS12, or ACCT_SIGN_CERT and ACCT_SIGN_KEY (scripts/sign-windows
# lists them); without one nothing is built. A build with the demo update key
# (the tests, the demo) is never signed with the publisher's certificate: a
# program that runs whatever the demo key signs must not carry the publisher's
# name. It is signed with a throwaway certificate and CA made for the build, in
# $1/signing (ca.pem is what its signatures verify against).

# choose_signing DEMO_BUILD SIGNING_DIR: decides the certificate before anything
# is built; exports what scripts/sign-windows reads.
choose_signing() {
  local demo=$1 dir=$2
  signing_ca=""
  if [ "$demo" -eq 1 ]; then
    if [ -n "${ACCT_SIGN_PKCS12:-}${ACCT_SIGN_CERT:-}" ]; then
      echo "build-windows: a build with the demo update key is signed with a throwaway certificate," \
        "not the publisher's" >&2
    fi
    unset ACCT_SIGN_PKCS12 ACCT_SIGN_PASSWORD ACCT_SIGN_TIMESTAMP
    export ACCT_SIGN_CERT="$dir/chain.pem" ACCT_SIGN_KEY="$dir/key.pem"
    signing_ca="$dir/ca.pem"
    throwaway_signing=1
    return 0
  fi
  throwaway_signing=0
  signing_ca=${ACCT_SIGN_CAFILE:-}
  if [ -n "${ACCT_SIGN_PKCS12:-}" ] && [ -r "$ACCT_SIGN_PKCS12" ]; then
    return 0
  fi
  if [ -n "${ACCT_SIGN_CERT:-}" ] && [ -r "$ACCT_SIGN_CERT" ] && [ -n "${ACCT_SIGN_KEY:-}" ] &&
    [ -r "$ACCT_SIGN_KEY" ]; then
    return 0
  fi
  echo "build-windows: no code-signing certificate: set ACCT_SIGN_PKCS12 (and ACCT_SIGN_PASSWORD)," \
    "or ACCT_SIGN_CERT and ACCT_SIGN_KEY, to the publisher's (or pass --demo-key for a test or" \
    "demo build, signed with a throwaway certificate)" >&2
  return 1
}

# Makes the throwaway CA and its code-signing certificate afresh, when this
# build signs with them.
make_throwaway_certificate() {
  local dir=$1
  [ "$throwaway_signing" -eq 1 ] || return 0
  rm -rf "$dir"
  mkdir -p "$dir"
  (
    cd "$dir"
    umask 077
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=csadmin throwaway test CA" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
      -keyout ca.key -out ca.pem
    openssl req -newkey rsa:2048 -nodes -subj "/O=csadmin test build/CN=csadmin test build, not for desks" \
      -keyout key.pem -out cert.csr
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >cert.ext
    openssl x509 -req -in cert.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile cert.ext \
      -out cert.pem
    cat cert.pem ca.pem >chain.pem
    # The CA signs nothing else.
    rm -f ca.key ca.srl cert.csr cert.ext
  ) >"$dir.log" 2>&1 || { cat "$dir.log" >&2; return 1; }
  rm -f "$dir.log"
}

# Checks the Authenticode signature of each file (against the throwaway CA, or
# the publisher's ACCT_SIGN_CAFILE or the system's CAs).
verify_signatures() {
  local f ca=()
  [ -z "$signing_ca" ] || ca=(-CAfile "$signing_ca")
  for f in "$@"; do
    osslsigncode verify "${ca[@]}" -in "$f" >"$f.verify.log" 2>&1 ||
      { cat "$f.verify.log" >&2; rm -f "$f.verify.log"; echo "build-windows: the signature of $f does not verify" >&2; return 1; }
    rm -f "$f.verify.log"
  done
}

# Signs every program and library of a program folder. The DLLs of Qt, MariaDB
# Connector/C, libsodium and the MinGW runtime are signed too: they are built for
# this program (from Debian's sources) and come unsigned, and a desk that
# allows code by its publisher's signature loads nothing unsigned.
sign_program_folder() {
  local folder=$1 files=()
  mapfile -d '' files < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)
  "$root/scripts/sign-windows" "${files[@]}"
  verify_signatures "${files[@]}"
}
