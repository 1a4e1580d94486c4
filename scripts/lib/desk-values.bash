# The rules of scripts/build-windows and scripts/install-desk for the deployment values a
# desk build is made with (sourced; $root is the checkout). The update key has its own
# (update-key.bash).
#
# A desk build signs in to the account server with the desk login of
# scripts/sql/desk-grants.sql, never with the administrative login, and checks the
# database servers' certificates. The sandbox's logins have their passwords in this
# repository: a build with them, or with root, is refused unless the caller asked for a test
# or demo build (--demo-key).

# Passwords of the sandbox's account logins (scripts/sql/schema.sql, scripts/sandbox-db).
sandbox_account_passwords=("vqrtnzbkp4.." "sandbox-desk-4417")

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
