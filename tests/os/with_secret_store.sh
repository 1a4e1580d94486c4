#!/bin/sh
# Runs a test with a desktop secret store of its own: gnome-keyring on the session bus that
# dbus-run-session made, its keyring unlocked, in a home folder of its own.
set -e
HOME=$(mktemp -d)
export HOME
trap 'rm -rf "$HOME"' EXIT
printf 'test keyring' | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
"$@"
