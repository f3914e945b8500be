#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the archive tests: Unix socket only, in DIR.
#   pg_cluster.sh start DIR   initdb, start, a role "tarvo" with a password and a .pgpass for it
#   pg_cluster.sh stop DIR    stop the server and remove DIR
# The server refuses to run as root, so as root it runs as the postgres user.
set -euo pipefail
cmd=$1
dir=$(realpath -m "$2")
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
as_owner=()
if [ "$(id -u)" -eq 0 ]; then as_owner=(runuser -u postgres --); fi

case "$cmd" in
start)
  if [ -f "$dir/data/postmaster.pid" ]; then "$0" stop "$dir"; fi
  rm -rf "$dir"
  mkdir -p "$dir"
  [ ${#as_owner[@]} -eq 0 ] || chown postgres "$dir"
  "${as_owner[@]}" "$bindir/initdb" -D "$dir/data" -U postgres --auth-local=trust --auth-host=reject \
    --no-sync -E UTF8 --locale=C >"$dir/initdb.log"
  # The test role signs in with a password (taken from PGPASSFILE); the superuser stays trusted.
  printf 'local all postgres trust\nlocal all all scram-sha-256\n' | "${as_owner[@]}" tee "$dir/data/pg_hba.conf" >/dev/null
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -k $dir -p 5432 -c fsync=off -c max_connections=200" start >/dev/null
  "$bindir/psql" -qAt -h "$dir" -p 5432 -U postgres -d postgres \
    -c "CREATE ROLE tarvo LOGIN CREATEDB PASSWORD 'archive-test-pw'" >/dev/null
  printf '*:*:*:tarvo:archive-test-pw\n' >"$dir/pgpass"
  chmod 600 "$dir/pgpass"
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
