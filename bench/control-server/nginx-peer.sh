# Sourced by the control benchmarks: nginx as the peer TLS server, serving
# `body` as JSON with "Connection: close" and the same certificate as the
# control server (DIR/cert.pem and DIR/key.pem, written by "serve").
#
#   start_nginx BIN DIR CORES BODY
#     CORES: the cores its workers run on, one worker per core ("0", "0-1").
#     Sets nginx_pid and nginx_port; returns non-zero when nginx did not start.
#     The command in the array nginx_runner (none unless set) runs it, as
#     "${nginx_runner[@]}" taskset ... nginx ...
running() { [ -r "/proc/$1/stat" ] && [ "$(awk '{ print $3 }' "/proc/$1/stat")" != Z ]; }
start_nginx() {
  local bin="$1" dir="$2" cores="$3" body="$4" workers=0 affinity="" core
  for core in $(expand_cores "$cores" | tr , ' '); do
    workers=$((workers + 1))
    affinity+=" 1$(printf '%*s' "$core" '' | tr ' ' 0)"
  done
  local attempt
  for attempt in 1 2 3 4 5; do
    # A port the kernel hands out as free; should another program take it
    # before nginx binds, nginx exits and the next try takes another.
    nginx_port="$("$bin" free-port)"
    mkdir -p "$dir/nginx/logs"
    cat > "$dir/nginx/nginx.conf" <<CONF
worker_processes $workers;
worker_cpu_affinity$affinity;
daemon off;
master_process on;
user root;
error_log $dir/nginx/logs/error.log error;
pid $dir/nginx/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  ssl_protocols TLSv1.2 TLSv1.3;
  ssl_session_tickets on;
  ssl_session_cache shared:tls:1m;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $dir/cert.pem;
    ssl_certificate_key $dir/key.pem;
    location / { default_type application/json; return 200 '$body'; }
  }
}
CONF
    "${nginx_runner[@]}" taskset -c "$cores" nginx -p "$dir/nginx" -c "$dir/nginx/nginx.conf" &
    nginx_pid=$!
    local _
    for _ in $(seq 100); do
      running "$nginx_pid" || break
      (exec 3<>/dev/tcp/127.0.0.1/$nginx_port) 2>/dev/null && running "$nginx_pid" && return 0
      sleep 0.05
    done
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
  done
  return 1
}
# "0-2,5" as "0,1,2,5".
expand_cores() {
  local part out=""
  IFS=, read -r -a parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ "$part" == *-* ]]; then out+="$(seq -s, "${part%-*}" "${part#*-}"),"; else out+="$part,"; fi
  done
  echo "${out%,}"
}
