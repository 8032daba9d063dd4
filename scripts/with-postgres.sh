#!/usr/bin/env bash
# Runs a command with a throw-away PostgreSQL cluster: its own data folder in a temporary folder, no
# TCP listener (a unix socket in that folder), stopped and removed when the command ends however it
# ends. The command finds the cluster's administration database in KOVRA_TEST_PG_URL.
#   scripts/with-postgres.sh ctest -L server
set -euo pipefail

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "PostgreSQL server programs not found (install postgresql, see scripts/deps.sh)" >&2
  exit 1
fi

dir=$(mktemp -d /tmp/kovra-pg-XXXXXX)
chmod 755 "$dir"
# initdb refuses to run as root: the cluster belongs to an unprivileged user.
run=()
owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  chown "$owner" "$dir"
  run=(runuser -u "$owner" --)
fi

stop() {
  "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT INT TERM

"${run[@]}" "$bin/initdb" -D "$dir/data" -U "$owner" -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
# Throw-away data: no fsync; enough connections for parallel tests, each with its own server.
"${run[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o \
  "-c listen_addresses='' -k $dir -p 5432 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
  start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }

export KOVRA_TEST_PG_URL="postgresql://$owner@/postgres?host=$dir&port=5432"
echo "PostgreSQL for the tests at $KOVRA_TEST_PG_URL" >&2
set +e
"$@"
status=$?
set -e
exit $status
