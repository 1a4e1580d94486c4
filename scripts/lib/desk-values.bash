# The rules of scripts/build-windows and scripts/install-desk for the deployment values a
# desk build is made with (sourced; $root is the checkout). The update key has its own
# (update-key.bash).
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
