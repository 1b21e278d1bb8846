# Test servers as ordinary processes on 127.0.0.1, each in a scratch
# folder, stopped by PID. Source this file; every start_* sets a PID.
#   start_collector BUILD DIR PORT STORE [extra args...]  -> COLLECTOR_PID
#   start_clickhouse DIR HTTP TCP INTERSERVER [CLUSTER_XML] -> CLICKHOUSE_PID
#   stop_pid PID          (TERM, then KILL after 15 s)
#   wait_http URL [SECONDS]

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

wait_http() {
  local url=$1 limit=${2:-20} i
  for ((i = 0; i < limit * 10; i++)); do
    curl -s -o /dev/null --max-time 1 "$url" && return 0
    sleep 0.1
  done
  echo "no answer from $url"; return 1
}

stop_pid() {
  local pid=$1 i
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 150; i++)); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

start_collector() {
  local build=$1 dir=$2 port=$3 store=$4
  shift 4
  mkdir -p "$dir"
  [ -f "$dir/app-key" ] || echo "test-app-key-0123456789" >"$dir/app-key"
  "$build/trackdraw-collect" --listen "127.0.0.1:$port" --store "$store" --spool "$dir/spool.sqlite3" \
    --app-key-file "$dir/app-key" "$@" 2>>"$dir/collector.log" &
  COLLECTOR_PID=$!
  wait_http "http://127.0.0.1:$port/healthz"
}

# CLUSTER_XML, when given, is the <remote_servers> element.
start_clickhouse() {
  local dir=$1 http=$2 tcp=$3 inter=$4 cluster=${5:-}
  mkdir -p "$dir/data" "$dir/tmp" "$dir/user_files" "$dir/log"
  cat >"$dir/users.xml" <<XML
<yandex>
  <profiles><default><max_memory_usage>2000000000</max_memory_usage></default></profiles>
  <users><default><password></password><networks><ip>127.0.0.1</ip></networks>
    <profile>default</profile><quota>default</quota></default></users>
  <quotas><default></default></quotas>
</yandex>
XML
  cat >"$dir/config.xml" <<XML
<yandex>
  <logger><level>warning</level><log>$dir/log/server.log</log><errorlog>$dir/log/error.log</errorlog></logger>
  <listen_host>127.0.0.1</listen_host>
  <http_port>$http</http_port>
  <tcp_port>$tcp</tcp_port>
  <interserver_http_port>$inter</interserver_http_port>
  <interserver_http_host>127.0.0.1</interserver_http_host>
  <path>$dir/data/</path>
  <tmp_path>$dir/tmp/</tmp_path>
  <user_files_path>$dir/user_files/</user_files_path>
  <users_config>$dir/users.xml</users_config>
  <default_profile>default</default_profile>
  <default_database>default</default_database>
  <mark_cache_size>67108864</mark_cache_size>
  <max_concurrent_queries>100</max_concurrent_queries>
  $cluster
</yandex>
XML
  clickhouse-server --config-file="$dir/config.xml" >"$dir/log/stdout.log" 2>&1 &
  CLICKHOUSE_PID=$!
  wait_http "http://127.0.0.1:$http/ping" 30
}
