#!/usr/bin/env bash
# The archive figures on SQLite and on a throw-away PostgreSQL server (Unix socket only).
#   bench/archive/run.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
pg=$(mktemp -d /tmp/tarvo-archive-pg-XXXXXX)
trap '"$here/../../tests/archive/pg_cluster.sh" stop "$pg"' EXIT
"$here/../../tests/archive/pg_cluster.sh" start "$pg"
export PGPASSFILE=$pg/pgpass
psql -qAt -h "$pg" -p 5432 -U postgres -d postgres -c "CREATE DATABASE bench OWNER tarvo"
"$build/bench/archive/archive_bench" --pg "host=$pg port=5432 user=tarvo dbname=bench"
psql -qAt -h "$pg" -p 5432 -U postgres -d postgres -c "CREATE DATABASE window_bench OWNER tarvo"
"$build/bench/archive/archive_window_bench" --pg "host=$pg port=5432 user=tarvo dbname=window_bench"
