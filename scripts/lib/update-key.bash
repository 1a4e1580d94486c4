# The one rule of scripts/build-windows and scripts/install-desk for the update
# key a build is made with (sourced; $root is the checkout).
#
# A program handed to desks verifies its updates against the publisher's
# Ed25519 public key. The demo key of scripts/serve-updates has its secret half
# in this repository, so a build with it runs whatever anybody signs; a build
# without a key runs whatever the update server hands it. Both are refused
# unless the caller asked for the demo key explicitly (--demo-key: the tests
# and the demo).

demo_update_key() {
  tr -d '[:space:]' <"$root/scripts/serve-updates.pub"
}

# check_update_key SCRIPT KEY DEMO_ASKED: returns 0 when a build may be made
# with KEY; otherwise says why on standard error and returns 1.
check_update_key() {
  local script=$1 key=$2 demo_asked=$3 demo
  demo=$(demo_update_key)
  key=$(printf '%s' "$key" | tr 'A-F' 'a-f')
  if [ -z "$key" ]; then
    echo "$script: no update key: set ACCT_UPDATE_PUBLIC_KEY to the publisher's public key" \
      "(64 hex digits), or pass --demo-key for a test or demo build" >&2
    return 1
  fi
  if ! [[ "$key" =~ ^[0-9a-f]{64}$ ]]; then
    echo "$script: the update key must be the 64 hex digits of an Ed25519 public key" >&2
    return 1
  fi
  if [ "$key" = "$demo" ] && [ "$demo_asked" != 1 ]; then
    echo "$script: the update key is the demo key of scripts/serve-updates, whose secret half is in" \
      "this repository; a desk build needs the publisher's key (pass --demo-key for a test or demo build)" >&2
    return 1
  fi
  return 0
}
