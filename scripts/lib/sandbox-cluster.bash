# The sandbox as a Galera cluster: three MariaDB nodes on 127.0.0.11-13 that replicate
# synchronously (Debian's galera-4), and HAProxy on the account server's address 127.0.0.1:3306
# that hands each new connection to the next node its MySQL health check finds answering.
# Sourced by scripts/sandbox-db, whose helpers it uses.
#
# The first node is made and filled like the single sandbox, then stopped; the other two start
# from copies of its data folder, so that the cluster forms without a full state transfer. A
# node that was stopped or killed rejoins with the writes it missed (incremental state
# transfer from another node's cache), after its last position has been recovered from its
# own data, as a site's service scripts do.

cluster="$dir/cluster"
nodes=(1 2 3)
galera_provider=/usr/lib/galera/libgalera_smm.so

node_host() { echo "127.0.0.1$1"; }
node_dir() { echo "$cluster/node$1"; }

nclient() {
  local n=$1
  shift
  "$(find_bin mariadb mysql)" --no-defaults --socket="$(node_dir "$n")/mysqld.sock" -uroot \
    --default-character-set=utf8mb4 "$@"
}

node_state() {
  nclient "$1" -N -e "SHOW GLOBAL STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2
}

# wait_for_node N STATE [SECONDS]
wait_for_node() {
  local n=$1 want=$2 limit=${3:-60}
  for _ in $(seq 1 $((limit * 10))); do
    [ "$(node_state "$n")" = "$want" ] && return 0
    if ! pgrep -f -- "--datadir=$(node_dir "$n")/data " >/dev/null; then
      echo "sandbox-db: node $n ended while starting; its log:" >&2
      tail -n 30 "$(node_dir "$n")/mysqld.log" >&2 || true
      return 1
    fi
    sleep 0.1
  done
  echo "sandbox-db: node $n did not become $want within $limit s; its log:" >&2
  tail -n 30 "$(node_dir "$n")/mysqld.log" >&2 || true
  return 1
}

# node_args N: the server's options for node N.
node_args() {
  local n=$1 h nd list
  h=$(node_host "$n")
  nd=$(node_dir "$n")
  list=$(printf '%s,' "${nodes[@]/#/127.0.0.1}")
  list=${list%,}
  printf '%s\n' --no-defaults --datadir="$nd/data" --socket="$nd/mysqld.sock" --port="$port" \
    --bind-address="$h" --pid-file="$nd/mysqld.pid" --log-error="$nd/mysqld.log" --user="$(id -un)" \
    --skip-name-resolve --server-id="1$n" --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=2 \
    --max-allowed-packet=64M --max-connections=300 --binlog-format=ROW --innodb-autoinc-lock-mode=2 \
    --default-storage-engine=InnoDB --wsrep-on=ON --wsrep-provider="$galera_provider" \
    --wsrep-cluster-name=csadmin-sandbox --wsrep-cluster-address="gcomm://$list" \
    --wsrep-node-address="$h" --wsrep-node-name="node$n" \
    --wsrep-sst-method=mariabackup --wsrep-sst-auth=root: \
    "--wsrep-provider-options=gcache.size=64M;gmcast.listen_addr=tcp://$h:4567;ist.recv_addr=$h:4568;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT6S;pc.wait_prim_timeout=PT5S"
  if [ -f "$cluster/tls" ]; then
    printf '%s\n' --ssl-ca="$dir/tls/ca.pem" --ssl-cert="$dir/tls/cluster-cert.pem" \
      --ssl-key="$dir/tls/cluster-key.pem"
  fi
}

# launch_node N [extra server options]
launch_node() {
  local n=$1
  shift
  local args
  mapfile -t args < <(node_args "$n")
  "$(find_bin mariadbd mysqld)" "${args[@]}" "$@" >>"$(node_dir "$n")/mysqld.out" 2>&1 &
  disown || true
}

# The last position a node wrote, read from its own data after a stop of any kind.
recovered_position() {
  local n=$1 nd args
  nd=$(node_dir "$n")
  mapfile -t args < <(node_args "$n")
  local recover="$nd/recover.log"
  : >"$recover"
  "$(find_bin mariadbd mysqld)" "${args[@]/--log-error=*/--log-error=$recover}" --wsrep-recover >/dev/null 2>&1 || true
  grep -o 'Recovered position: [^ ]*' "$recover" | tail -n 1 | cut -d' ' -f3
}

node_start() {
  local n=$1
  if pid_of "$(node_dir "$n")/mysqld.pid" >/dev/null; then
    echo "sandbox-db: node $n runs already" >&2
    return 0
  fi
  local position
  position=$(recovered_position "$n")
  launch_node "$n" ${position:+--wsrep-start-position="$position"}
  wait_for_node "$n" Synced 120
  wait_for_balancer
  echo "sandbox-db: node $n on $(node_host "$n") synced"
}

node_stop() { stop_server "$(node_dir "$1")/mysqld.pid"; }

node_kill() {
  local pid
  if pid=$(pid_of "$(node_dir "$1")/mysqld.pid"); then
    kill -9 "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  fi
  rm -f "$(node_dir "$1")/mysqld.pid"
}

haproxy_config() {
  cat <<EOF
global
    maxconn 500
    stats socket $cluster/haproxy.sock mode 600 level admin
defaults
    mode tcp
    timeout connect 3s
    timeout check 2s
    # A connection the balancer could not pass to a node that has just died goes to another.
    retries 3
    option redispatch
    timeout client 2h
    timeout server 2h
listen accounts
    bind 127.0.0.1:$port
    balance roundrobin
    option mysql-check user haproxy_check post-41
    default-server inter 500ms fall 2 rise 2 on-marked-down shutdown-sessions
EOF
  for n in "${nodes[@]}"; do
    printf '    server node%s %s:%s check\n' "$n" "$(node_host "$n")" "$port"
  done
}

# Nodes as the balancer's checks see them: "node1 UP" and so on.
balancer_view() {
  echo "show stat" | socat - "UNIX-CONNECT:$cluster/haproxy.sock" 2>/dev/null |
    awk -F, '$1 == "accounts" && $2 ~ /^node/ { print $2, $18 }'
}

# Until every node that runs is in the balancer's rotation and every other one is out of it.
wait_for_balancer() {
  [ -S "$cluster/haproxy.sock" ] || return 0
  local want view n
  for _ in $(seq 1 100); do
    want=""
    for n in "${nodes[@]}"; do
      if pid_of "$(node_dir "$n")/mysqld.pid" >/dev/null; then want+="node$n UP
"; else want+="node$n DOWN
"; fi
    done
    view=$(balancer_view)
    [ "$view
" = "$want" ] && return 0
    sleep 0.1
  done
  echo "sandbox-db: the balancer does not see the nodes as they are:" >&2
  balancer_view >&2
  return 1
}

cluster_stop() {
  stop_server "$cluster/haproxy.pid"
  local n
  for n in "${nodes[@]}"; do node_stop "$n" & done
  wait
}

do_start_cluster() {
  local tls=0 demo=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --cluster) shift ;;
      --tls) tls=1; shift ;;
      --demo) demo=1; shift ;;
      *) echo "sandbox-db: --cluster takes only --tls and --demo, not $1" >&2; exit 2 ;;
    esac
  done
  [ -f "$galera_provider" ] ||
    { echo "sandbox-db: galera-4 is not installed; run scripts/setup" >&2; exit 1; }
  do_stop
  if port_in_use; then
    echo "sandbox-db: port $port on 127.0.0.1 is held by a server this script did not start" >&2
    exit 1
  fi
  local n
  for n in "${nodes[@]}"; do
    if port_in_use "$(node_host "$n")"; then
      echo "sandbox-db: port $port on $(node_host "$n") is held by a server this script did not start" >&2
      exit 1
    fi
  done

  rm -rf "$cluster"
  mkdir -p "$cluster"
  if [ "$tls" -eq 1 ]; then
    make_certificates
    touch "$cluster/tls"
  fi
  for n in "${nodes[@]}"; do mkdir -p "$(node_dir "$n")"; done

  # The first node, made and filled alone as a new cluster of one.
  install_db "$(find_bin mariadb-install-db mysql_install_db)" "$(node_dir 1)/data" "$(id -un)" \
    "$(node_dir 1)/install.log" || exit 1
  launch_node 1 --wsrep-new-cluster
  wait_for_node 1 Synced
  sock="$(node_dir 1)/mysqld.sock"
  load_sandbox 0 "$demo"
  # The balancer's check signs in and out again; the login may do nothing else.
  client -e "CREATE USER 'haproxy_check'@'127.0.0.%';"
  node_stop 1

  # The others start from its data and join it: the same state, nothing to transfer.
  for n in "${nodes[@]:1}"; do cp -a "$(node_dir 1)/data" "$(node_dir "$n")/data"; done
  launch_node 1 --wsrep-new-cluster
  wait_for_node 1 Synced
  for n in "${nodes[@]:1}"; do
    launch_node "$n"
    wait_for_node "$n" Synced
  done

  haproxy_config >"$cluster/haproxy.cfg"
  "$(find_bin haproxy)" -D -f "$cluster/haproxy.cfg" -p "$cluster/haproxy.pid" ||
    { echo "sandbox-db: HAProxy did not start" >&2; cluster_stop; exit 1; }
  wait_for_balancer || { cluster_stop; exit 1; }
  printf '%s\n' --cluster >"$dir/options"
  [ "$tls" -eq 1 ] && printf '%s\n' --tls >>"$dir/options"
  echo "sandbox-db: cluster of ${#nodes[@]} nodes on $(node_host 1)-$(node_host "${nodes[-1]}"):$port" \
    "behind HAProxy on 127.0.0.1:$port ($(client -N -e 'SELECT VERSION()'))"
  date +%s.%N >"$dir/ready"
}

do_node() {
  local what=${1:-} n=${2:-}
  if [ -z "$n" ] || [ ! -d "$(node_dir "$n")" ]; then
    echo "usage: $0 node start|stop|kill|desync|resync|isolate|rejoin|heal N (N one of ${nodes[*]})" >&2
    exit 2
  fi
  case "$what" in
    start) node_start "$n" ;;
    stop) node_stop "$n"; wait_for_balancer ;;
    # As a power cut or the kernel's out-of-memory killer ends it.
    kill) node_kill "$n"; wait_for_balancer ;;
    # Out of sync as a donor is: it stays in the cluster but falls behind it.
    desync) nclient "$n" -e "SET GLOBAL wsrep_desync = ON"; wait_for_node "$n" "Donor/Desynced" 10 ;;
    resync) nclient "$n" -e "SET GLOBAL wsrep_desync = OFF"; wait_for_node "$n" Synced 30 ;;
    # Cut off from the other nodes as by a network split: it still answers, but is no longer
    # part of the cluster (wsrep_ready OFF).
    isolate) nclient "$n" -e "SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'"
             for _ in $(seq 1 100); do
               [ "$(nclient "$n" -N -e "SHOW GLOBAL STATUS LIKE 'wsrep_ready'" | cut -f2)" = OFF ] && break
               sleep 0.1
             done ;;
    rejoin) nclient "$n" -e "SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'"
            wait_for_node "$n" Synced 60 ;;
    # Back as it started, whatever was done to it.
    heal) if ! nclient "$n" -e "SELECT 1" >/dev/null 2>&1; then
            node_kill "$n"
            node_start "$n"
          elif [ "$(node_state "$n")" != Synced ]; then
            nclient "$n" -e "SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'; SET GLOBAL wsrep_desync = OFF"
            wait_for_node "$n" Synced 60
            wait_for_balancer
          fi ;;
    *) echo "usage: $0 node start|stop|kill|desync|resync|isolate|rejoin|heal N" >&2; exit 2 ;;
  esac
}
