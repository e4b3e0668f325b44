#!/usr/bin/env bash
# ClickHouse servers for the tests, on free loopback ports, with their data
# in a folder of the build: two servers, each a shard of the cluster
# "xaroest_test" that both know.
#   tools/clickhouse_test_server.sh start DIR   prints both addresses, one a line
#   tools/clickhouse_test_server.sh stop DIR
# Each address names the database "xaroest", which start creates.
set -euo pipefail
action="${1:?start or stop}"
dir="$(mkdir -p "${2:?folder}" && cd "$2" && pwd)"
server=/usr/sbin/clickhouse-server

shards=2

stop_one() {
  local folder="$1"
  [ -f "$folder/pid" ] || return 0
  local pid
  pid="$(cat "$folder/pid")"
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$folder/pid"
}

stop() {
  local i
  for i in $(seq 1 "$shards"); do stop_one "$dir/shard$i"; done
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A free HTTP port above $1 whose TCP port (1000 above it) is free too.
free_port() {
  local port
  for port in $(seq $(($1 + 1)) 18399); do
    if ! port_in_use "$port" && ! port_in_use $((port + 1000)); then
      echo "$port"
      return 0
    fi
  done
  return 1
}

cluster_config() {
  local port
  echo "  <remote_servers><xaroest_test>"
  for port in "$@"; do
    echo "    <shard><replica><host>127.0.0.1</host><port>$((port + 1000))</port></replica></shard>"
  done
  echo "  </xaroest_test></remote_servers>"
}

write_config() {
  local dir="$1" http="$2"
  shift 2
  cat >"$dir/config.xml" <<XML
<?xml version="1.0"?>
<yandex>
  <logger><level>warning</level><log>$dir/server.log</log><errorlog>$dir/server.err.log</errorlog></logger>
  <http_port>$http</http_port>
  <tcp_port>$((http + 1000))</tcp_port>
  <listen_host>127.0.0.1</listen_host>
  <path>$dir/data/</path>
  <tmp_path>$dir/tmp/</tmp_path>
  <user_files_path>$dir/user_files/</user_files_path>
  <format_schema_path>$dir/format_schemas/</format_schema_path>
  <users_config>$dir/users.xml</users_config>
  <default_profile>default</default_profile>
  <default_database>default</default_database>
  <mark_cache_size>268435456</mark_cache_size>
  <uncompressed_cache_size>268435456</uncompressed_cache_size>
$(cluster_config "$@")
</yandex>
XML
  cat >"$dir/users.xml" <<XML
<?xml version="1.0"?>
<yandex>
  <profiles><default><max_memory_usage>4000000000</max_memory_usage></default></profiles>
  <users><default><password></password><networks><ip>127.0.0.1</ip></networks><profile>default</profile><quota>default</quota></default></users>
  <quotas><default><interval><duration>3600</duration><queries>0</queries><errors>0</errors><result_rows>0</result_rows><read_rows>0</read_rows><execution_time>0</execution_time></interval></default></quotas>
</yandex>
XML
}

# Waits until the server in $1 answers on port $2 and makes its database.
await_server() {
  local folder="$1" url="http://127.0.0.1:$2/"
  for _ in $(seq 1 300); do
    if curl -sf "$url" --data-binary "CREATE DATABASE IF NOT EXISTS xaroest" >/dev/null 2>&1; then
      echo "${url}?database=xaroest"
      return 0
    fi
    kill -0 "$(cat "$folder/pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "ClickHouse server did not answer on $url; its log:" >&2
  tail -n 20 "$folder/console.log" "$folder/server.err.log" >&2 2>/dev/null || true
  return 1
}

start() {
  stop
  local ports=() port=18122 i
  for i in $(seq 1 "$shards"); do
    port="$(free_port "$port")" || { echo "no free loopback port" >&2; return 1; }
    ports+=("$port")
  done
  for i in $(seq 1 "$shards"); do
    local folder="$dir/shard$i"
    rm -rf "$folder"
    mkdir -p "$folder"
    write_config "$folder" "${ports[$((i - 1))]}" "${ports[@]}"
    "$server" --config-file="$folder/config.xml" >"$folder/console.log" 2>&1 &
    echo $! >"$folder/pid"
  done
  for i in $(seq 1 "$shards"); do
    await_server "$dir/shard$i" "${ports[$((i - 1))]}" || { stop; return 1; }
  done
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
