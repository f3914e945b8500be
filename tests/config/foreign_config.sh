#!/usr/bin/env bash
# The tests that start the client, run with a ClientConfig.ini they did not write in every place the
# client looks: beside the built program (as scripts/demo.sh leaves one), in the user's folder
# (~/.config, with XDG_CONFIG_HOME unset) and in the system's (XDG_CONFIG_DIRS). Each of them must
# still see only the configuration it gave its own client.
#   tests/config/foreign_config.sh BUILT_CLIENT [--gtest PROGRAM FILTER]... [--e2e SCRIPT BUILD_DIR]...
set -euo pipefail
client="$1"
shift
beside="$(dirname "$client")/ClientConfig.ini"
mark="; a foreign configuration of tests/config/foreign_config.sh, removed when it ends"
ours() { [ -f "$beside" ] && [ "$(head -n 1 "$beside")" = "$mark" ]; }
foreign() { printf '%s\n[Language]\nLang=%s\n[Network]\nIP=%s\nPort=1\n' "$mark" "$1" "$2"; }
scratch=$(mktemp -d)
cleanup() {
  if ours; then rm -f "$beside"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
# A file someone else put there (the demo's) stays as it is, and is foreign to the tests all the same.
if [ ! -e "$beside" ] || ours; then foreign 2 10.99.99.1 > "$beside"; fi
mkdir -p "$scratch/home/.config/tarvo-client" "$scratch/system/tarvo-client"
foreign 0 10.99.99.2 > "$scratch/home/.config/tarvo-client/ClientConfig.ini"
foreign 0 10.99.99.3 > "$scratch/system/tarvo-client/ClientConfig.ini"
export HOME="$scratch/home" XDG_CONFIG_DIRS="$scratch/system"
unset XDG_CONFIG_HOME

failed=0
while [ $# -gt 0 ]; do
  case "$1" in
    --gtest) what="$(basename "$2") $3"; cmd=("$2" "--gtest_filter=$3"); shift 3 ;;
    --e2e) what="$(basename "$2")"; cmd=(dbus-run-session -- /usr/bin/python3 "$2" "$3"); shift 3 ;;
    *) echo "foreign_config: unknown argument $1" >&2; exit 2 ;;
  esac
  if "${cmd[@]}" >"$scratch/out" 2>&1; then
    echo "foreign_config: $what passed"
  else
    echo "foreign_config: $what FAILED with a foreign configuration:"
    cat "$scratch/out"
    failed=1
  fi
done
exit "$failed"
