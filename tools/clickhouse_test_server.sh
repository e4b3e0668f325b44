#!/usr/bin/env bash
# A ClickHouse server for the tests, on a free loopback port, with its data
# in a folder of the build.
#   tools/clickhouse_test_server.sh start DIR   prints the server's address
#   tools/clickhouse_test_server.sh stop DIR
# The address names the database "xaroest", which start creates.
set -euo pipefail
action="${1:?start or stop}"
dir="$(mkdir -p "${2:?folder}" && cd "$2" && pwd)"
server=/usr/sbin/clickhouse-server

stop() {
  [ -f "$dir/pid" ] || return 0
  local pid
  pid="$(cat "$dir/pid")"
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$dir/pid"
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

free_port() {
  local port
  for port in $(seq 18123 18323); do
    if ! port_in_use "$port" && ! port_in_use $((port + 1000)); then
      echo "$port"
      return 0
    fi
  done
  return 1
}

write_config() {
  local http="$1"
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

start() {
  stop
  rm -rf "$dir/data" "$dir/tmp"
  local port
  port="$(free_port)" || { echo "no free loopback port" >&2; return 1; }
  write_config "$port"
  "$server" --config-file="$dir/config.xml" >"$dir/console.log" 2>&1 &
  echo $! >"$dir/pid"
  local url="http://127.0.0.1:$port/"
  for _ in $(seq 1 300); do
    if curl -sf "$url" --data-binary "CREATE DATABASE IF NOT EXISTS xaroest" >/dev/null 2>&1; then
      echo "${url}?database=xaroest"
      return 0
    fi
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "ClickHouse server did not answer on $url; its log:" >&2
  tail -n 20 "$dir/console.log" "$dir/server.err.log" >&2 2>/dev/null || true
  stop
  return 1
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
