#!/usr/bin/env bash
# A release build configured with plain cmake: without an update key, or with the demo key of
# scripts/serve-updates, it is refused unless the build asks for that by name.
#
#   test_release_key.sh CMAKE SOURCE-DIR
set -euo pipefail
cmake=$1 source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
demo=$(tr -d '[:space:]' <"$source/scripts/serve-updates.pub")
publisher=$(printf '%064d' 7)
failures=0 n=0

# expect WANT(ok|refused) WHAT ARGS..: configures a fresh build folder with ARGS.
expect() {
  local want=$1 what=$2 got=ok log
  shift 2
  n=$((n + 1))
  log="$tmp/$n.log"
  "$cmake" -S "$source" -B "$tmp/build$n" -DACCT_BUILD_TESTS=OFF "$@" >"$log" 2>&1 || got=refused
  if [ "$got" = refused ] && ! grep -q "ACCT_UPDATE_PUBLIC_KEY is" "$log"; then
    got="refused for another reason"
  fi
  if [ "$got" = "$want" ]; then
    echo "ok: $what"
  else
    echo "FAIL: $what: $got, expected $want" >&2
    tail -20 "$log" >&2
    failures=$((failures + 1))
  fi
  rm -rf "$tmp/build$n"
}

for type in Release RelWithDebInfo MinSizeRel release; do
  expect refused "$type without a key" -DCMAKE_BUILD_TYPE=$type -DACCT_UPDATE_PUBLIC_KEY=
  expect refused "$type with the demo key" -DCMAKE_BUILD_TYPE=$type -DACCT_UPDATE_PUBLIC_KEY="$demo"
done
expect refused "Release with the demo key in capitals" -DCMAKE_BUILD_TYPE=Release \
  -DACCT_UPDATE_PUBLIC_KEY="$(printf '%s' "$demo" | tr a-f A-F)"
expect refused "Release with the demo key, unverified updates allowed" -DCMAKE_BUILD_TYPE=Release \
  -DACCT_UPDATE_PUBLIC_KEY="$demo" -DACCT_ALLOW_UNVERIFIED_UPDATES=ON
expect refused "Release without a key, the demo key allowed" -DCMAKE_BUILD_TYPE=Release \
  -DACCT_UPDATE_PUBLIC_KEY= -DACCT_DEMO_UPDATE_KEY=ON
expect ok "Release with the publisher's key" -DCMAKE_BUILD_TYPE=Release -DACCT_UPDATE_PUBLIC_KEY="$publisher"
expect ok "Release with the demo key, asked for" -DCMAKE_BUILD_TYPE=Release -DACCT_UPDATE_PUBLIC_KEY="$demo" \
  -DACCT_DEMO_UPDATE_KEY=ON
expect ok "Release without a key, asked for" -DCMAKE_BUILD_TYPE=Release -DACCT_UPDATE_PUBLIC_KEY= \
  -DACCT_ALLOW_UNVERIFIED_UPDATES=ON
expect ok "Debug without a key" -DCMAKE_BUILD_TYPE=Debug -DACCT_UPDATE_PUBLIC_KEY=

[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
