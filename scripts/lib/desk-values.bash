# The rules of scripts/build-windows, scripts/install-desk and scripts/build-deb for the
# deployment values a desk build is made with (sourced; $root is the checkout). The update key
# has its own (update-key.bash, which gather_desk_values below needs sourced as well).
#
# A desk build signs in to the account server with the desk login of
# scripts/sql/desk-grants.sql, never with the administrative login, checks members with the
# function of scripts/sql/member-check.sql and its member login, and checks the database
# servers' certificates. The sandbox's logins have their passwords in this repository: a build
# with them, or with root, is refused unless the caller asked for a test or demo build
# (--demo-key). So is the member check by statement (whose login reads every member's
# password), unless asked for by name (--allow-member-statement), and a server or update server
# on this machine's own addresses (the sandbox's defaults), unless asked for by name
# (--allow-loopback).

# Passwords of the sandbox's account logins (scripts/sql/schema.sql, scripts/sandbox-db).
sandbox_account_passwords=("vqrtnzbkp4.." "sandbox-desk-4417")
# Passwords of the sandbox's member logins: the read-only one of the statement and the desks'
# one of the function.
sandbox_member_passwords=("guestviewer5217" "sandbox-desk-4417")

# deployment_value NAME -DNAME=VALUE...: the value the last -DNAME=VALUE (or -DNAME:TYPE=VALUE)
# among the arguments gives; nothing when none does.
deployment_value() {
  local name=$1 def value=""
  shift
  for def in "$@"; do
    case "$def" in
      "-D$name="* | "-D$name:"*=*) value="${def#*=}" ;;
    esac
  done
  printf '%s' "$value"
}

# deployment_given NAME -DNAME=VALUE...: whether the arguments give NAME a value (empty or not).
deployment_given() {
  local name=$1 def
  shift
  for def in "$@"; do
    case "$def" in
      "-D$name="* | "-D$name:"*=*) return 0 ;;
    esac
  done
  return 1
}

# build_value NAME -DNAME=VALUE...: the value a new build gets for NAME: the one the arguments
# give, else the default of CMakeLists.txt.
build_value() {
  local name=$1
  shift
  if deployment_given "$name" "$@"; then
    deployment_value "$name" "$@"
  else
    # shellcheck disable=SC2154 # $root: the checkout, set by the script that sources this file
    sed -n "s/^set($name \"\([^\"]*\)\" CACHE .*/\\1/p" "$root/CMakeLists.txt"
  fi
}

# url_host URL: the host of scheme://[user@]host[:port][/path] (of an IPv6 address, without its
# brackets).
url_host() {
  local rest=${1#*://}
  rest=${rest%%[/?#]*}
  rest=${rest##*@}
  if [[ $rest == \[* ]]; then
    rest=${rest#\[}
    rest=${rest%%]*}
  else
    rest=${rest%%:*}
  fi
  printf '%s' "$rest"
}

# is_loopback HOST: whether HOST is this machine itself (the loopback addresses, localhost, the
# unspecified address, or no host at all, which the client library takes for localhost).
is_loopback() {
  local host=${1,,}
  host=${host#\[}
  host=${host%]}
  host=${host%.}
  case "$host" in
    "" | localhost | *.localhost | 127.* | 0.0.0.0 | ::1 | 0:0:0:0:0:0:0:1 | :: | ::ffff:127.* | ::ffff:0.0.0.0) return 0 ;;
  esac
  return 1
}

# check_servers SCRIPT LOOPBACK_ASKED ACCOUNT_HOST REPLICA_HOST MEMBER_HOST UPDATE_SERVER: returns 0
# when no server of a desk build is this machine itself (the sandbox's defaults) or the caller
# asked for that by name; otherwise says which on standard error and returns 1. An empty replica
# host means no replica.
check_servers() {
  local script=$1 loopback_asked=$2 refused=0 name host
  [ "$loopback_asked" = 1 ] && return 0
  local names=(ACCT_ACCOUNT_DB_HOST ACCT_ACCOUNT_DB_REPLICA_HOST ACCT_MEMBER_DB_HOST ACCT_UPDATE_SERVER)
  local hosts=("$3" "$4" "$5" "$(url_host "$6")")
  for i in 0 1 2 3; do
    name=${names[$i]} host=${hosts[$i]}
    [ "$name" = ACCT_ACCOUNT_DB_REPLICA_HOST ] && [ -z "$4" ] && continue
    if is_loopback "$host"; then
      echo "$script: $name is '$host', this machine itself (the sandbox's default); set -D$name= to the" \
        "site's server, or pass --allow-loopback for a build whose servers run on the desk itself" >&2
      refused=1
    fi
  done
  return $refused
}

# check_member_login SCRIPT CHECK USER PASSWORD DEMO_ASKED STATEMENT_ASKED: returns 0 when a build
# may check members that way with USER and PASSWORD; otherwise says why on standard error and
# returns 1.
check_member_login() {
  local script=$1 check=$2 user=$3 password=$4 demo_asked=$5 statement_asked=$6 known
  [ "$demo_asked" = 1 ] && return 0
  case "$check" in
    function) ;;
    statement)
      if [ "$statement_asked" != 1 ]; then
        echo "$script: ACCT_MEMBER_CHECK is statement, whose member login reads every member's password" \
          "(and so does whoever has a copy of the desk build); a desk build calls the function of" \
          "scripts/sql/member-check.sql (-DACCT_MEMBER_CHECK=function), or asks for the statement by name" \
          "with --allow-member-statement" >&2
        return 1
      fi
      ;;
    *)
      echo "$script: ACCT_MEMBER_CHECK must be function or statement, not '$check'" >&2
      return 1
      ;;
  esac
  if [ -z "$user" ] || [ -z "$password" ]; then
    echo "$script: no member login: set -DACCT_MEMBER_DB_USER= and -DACCT_MEMBER_DB_PASSWORD= to the" \
      "site's member login (scripts/sql/member-check.sql), or pass --demo-key for a test or demo build" >&2
    return 1
  fi
  for known in "${sandbox_member_passwords[@]}"; do
    if [ "$password" = "$known" ]; then
      echo "$script: the member login's password is a sandbox password, which is in this repository;" \
        "a desk build needs the site's own (pass --demo-key for a test or demo build)" >&2
      return 1
    fi
  done
  return 0
}

# check_account_login SCRIPT USER PASSWORD DEMO_ASKED: returns 0 when a build may sign in
# with USER and PASSWORD; otherwise says why on standard error and returns 1.
check_account_login() {
  local script=$1 user=$2 password=$3 demo_asked=$4 known
  [ "$demo_asked" = 1 ] && return 0
  if [ -z "$user" ] || [ -z "$password" ]; then
    echo "$script: no account login: set -DACCT_ACCOUNT_DB_USER= and -DACCT_ACCOUNT_DB_PASSWORD= to the" \
      "site's desk login (scripts/sql/desk-grants.sql), or pass --demo-key for a test or demo build" >&2
    return 1
  fi
  if [ "$user" = root ]; then
    echo "$script: the account login is the administrative login root; a desk build signs in with the" \
      "desk login of scripts/sql/desk-grants.sql (pass --demo-key for a test or demo build)" >&2
    return 1
  fi
  for known in "${sandbox_account_passwords[@]}"; do
    if [ "$password" = "$known" ]; then
      echo "$script: the account login's password is a sandbox password, which is in this repository;" \
        "a desk build needs the site's own (pass --demo-key for a test or demo build)" >&2
      return 1
    fi
  done
  return 0
}

# check_transport SCRIPT MODE CA_FILE: a desk build checks the servers' certificates unless
# told otherwise by name; with verify, the CA file goes with the program.
check_transport() {
  local script=$1 mode=$2 ca=$3
  case "$mode" in
    verify)
      if [ -z "$ca" ]; then
        echo "$script: ACCT_DB_TLS is verify: pass --db-ca FILE, the CA (or CAs) that signed the database" \
          "servers' certificates; without db-ca.pem in its folder the program connects to no server" >&2
        return 1
      fi
      ;;
    required | off) ;;
    *)
      echo "$script: ACCT_DB_TLS must be off, required or verify, not '$mode'" >&2
      return 1
      ;;
  esac
  return 0
}

# gather_desk_values SCRIPT BUILD DEMO_ASKED STATEMENT_ASKED LOOPBACK_ASKED KEY CA [-DNAME=VALUE ...]:
# the update key, the logins, the servers and the transport of a desk build, checked by the rules
# above and those of update-key.bash (scripts/install-desk and scripts/build-deb). BUILD names an
# existing build whose cache holds them, or is empty for a new build of the -D values. For a new
# build, KEY is the update key given (else the environment's ACCT_UPDATE_PUBLIC_KEY, or with
# DEMO_ASKED the demo key), and the logins missing from the -D values come from the environment,
# so that a password need not stand on a command line; a desk build checks the servers'
# certificates and checks members with the function unless told otherwise. CA is the file that goes
# with the program as db-ca.pem. Sets desk_key, and desk_defs to the -D values the new build is
# made with; says why on standard error and returns 1 when the build is refused.
gather_desk_values() {
  local script=$1 build=$2 demo_asked=$3 statement_asked=$4 loopback_asked=$5 key=$6 ca=$7
  shift 7
  local user password tls member_check member_user member_password servers
  desk_defs=("$@")
  # The key the program will verify its updates against.
  if [ -n "$build" ]; then
    key=$(sed -n 's/^ACCT_UPDATE_PUBLIC_KEY:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  else
    key=${key:-${ACCT_UPDATE_PUBLIC_KEY:-}}
    if [ -z "$key" ] && [ "$demo_asked" -eq 1 ]; then key=$(demo_update_key); fi
  fi
  # shellcheck disable=SC2034 # read by the script that sources this file
  desk_key=$key
  check_update_key "$script" "$key" "$demo_asked" || return 1
  # The logins, the servers and the transport the program will use.
  if [ -n "$build" ]; then
    cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null || true; }
    user=$(cached ACCT_ACCOUNT_DB_USER) password=$(cached ACCT_ACCOUNT_DB_PASSWORD) tls=$(cached ACCT_DB_TLS)
    member_check=$(cached ACCT_MEMBER_CHECK) member_user=$(cached ACCT_MEMBER_DB_USER)
    member_password=$(cached ACCT_MEMBER_DB_PASSWORD)
    servers=("$(cached ACCT_ACCOUNT_DB_HOST)" "$(cached ACCT_ACCOUNT_DB_REPLICA_HOST)" "$(cached ACCT_MEMBER_DB_HOST)"
             "$(cached ACCT_UPDATE_SERVER)")
  else
    # The logins from the environment where not given, so that the passwords need not stand on a
    # command line.
    local name
    for name in ACCT_ACCOUNT_DB_USER ACCT_ACCOUNT_DB_PASSWORD ACCT_MEMBER_DB_USER ACCT_MEMBER_DB_PASSWORD; do
      if [ -z "$(deployment_value "$name" "${desk_defs[@]}")" ] && [ -n "${!name:-}" ]; then
        desk_defs+=("-D$name=${!name}")
      fi
    done
    user=$(deployment_value ACCT_ACCOUNT_DB_USER "${desk_defs[@]}")
    password=$(deployment_value ACCT_ACCOUNT_DB_PASSWORD "${desk_defs[@]}")
    tls=$(deployment_value ACCT_DB_TLS "${desk_defs[@]}")
    # A desk build checks the servers' certificates unless told otherwise by name.
    if [ -z "$tls" ] && [ "$demo_asked" -eq 0 ]; then tls=verify; desk_defs+=(-DACCT_DB_TLS=verify); fi
    # And members with the check function, unless told otherwise.
    member_check=$(deployment_value ACCT_MEMBER_CHECK "${desk_defs[@]}")
    member_user=$(deployment_value ACCT_MEMBER_DB_USER "${desk_defs[@]}")
    member_password=$(deployment_value ACCT_MEMBER_DB_PASSWORD "${desk_defs[@]}")
    if [ -z "$member_check" ] && [ "$demo_asked" -eq 0 ]; then
      member_check=function
      desk_defs+=(-DACCT_MEMBER_CHECK=function)
    fi
    servers=("$(build_value ACCT_ACCOUNT_DB_HOST "${desk_defs[@]}")"
             "$(build_value ACCT_ACCOUNT_DB_REPLICA_HOST "${desk_defs[@]}")"
             "$(build_value ACCT_MEMBER_DB_HOST "${desk_defs[@]}")" "$(build_value ACCT_UPDATE_SERVER "${desk_defs[@]}")")
  fi
  check_account_login "$script" "$user" "$password" "$demo_asked" || return 1
  check_member_login "$script" "$member_check" "$member_user" "$member_password" "$demo_asked" "$statement_asked" ||
    return 1
  if [ "$demo_asked" -eq 0 ]; then check_servers "$script" "$loopback_asked" "${servers[@]}" || return 1; fi
  if [ "$demo_asked" -eq 0 ]; then check_transport "$script" "$tls" "$ca" || return 1; fi
  return 0
}
