# shellcheck shell=bash disable=SC2034  # DEMO_CA_FILE is read by the scripts that source this
# The stand-ins of a demo run, for bash scripts that source this file
# (scripts/demo, tests/control/install_test.sh):
#   demo_standins_start FOLDER QNL_DEMO     starts them and points the suite in FOLDER at them
#   demo_standins_stop                      ends them
# The loyalty platform is an HTTPS server, the mail server SMTP with STARTTLS and
# a log-in with a password made here; both listen on free ports of 127.0.0.1 with
# certificates of a test CA made in FOLDER/loyalty/ca (DEMO_CA_FILE, to trust in
# the run as QNL_CA_FILE). What they receive is kept in FOLDER/loyalty/requests.jsonl
# and FOLDER/mail; what they say goes to FOLDER/loyalty/server.log and
# FOLDER/mail/server.log, never to the terminal.

DEMO_STANDINS_SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
DEMO_STANDIN_PIDS=()
DEMO_CA_FILE=""

# Waits for a stand-in to write its port file; false with its log on standard error.
demo_standin_listening() { # NAME PORT-FILE LOG
  for _ in $(seq 100); do [ -s "$2" ] && return 0; sleep 0.1; done
  echo "the $1 stand-in did not start; its log ($3):" >&2
  cat "$3" >&2 2>/dev/null || true
  return 1
}

demo_standins_start() {
  local folder="$1" demo="$2"
  local loyalty="$folder/loyalty" mail="$folder/mail" password
  # Called in a condition, where errexit does not hold: each step says whether it went well.
  mkdir -p "$loyalty" "$mail" || return 1
  "$DEMO_STANDINS_SRC/make_test_ca.sh" "$loyalty/ca" || return 1
  DEMO_CA_FILE="$loyalty/ca/ca.pem"

  /usr/bin/python3 "$DEMO_STANDINS_SRC/https_stub.py" --cert "$loyalty/ca/server.pem" \
    --key "$loyalty/ca/server.key" --port-file "$loyalty/port" --log "$loyalty/requests.jsonl" \
    --body '{"status":"Accepted"}' >"$loyalty/server.log" 2>&1 &
  DEMO_STANDIN_PIDS+=("$!")
  demo_standin_listening "loyalty platform" "$loyalty/port" "$loyalty/server.log" || return 1
  "$demo" --loyalty-url "https://127.0.0.1:$(cat "$loyalty/port")/api" "$folder" || return 1

  password="$(openssl rand -hex 16)" || return 1
  /usr/bin/python3 "$DEMO_STANDINS_SRC/smtp_stub.py" --folder "$mail" --cert "$loyalty/ca/server.pem" \
    --key "$loyalty/ca/server.key" --user dayend --password "$password" >>"$mail/server.log" 2>&1 &
  DEMO_STANDIN_PIDS+=("$!")
  demo_standin_listening "mail server" "$mail/port" "$mail/server.log" || return 1
  QNL_DEMO_MAIL_PASSWORD="$password" "$demo" --mail-port "$(cat "$mail/port")" "$folder" || return 1
}

demo_standins_stop() {
  [ ${#DEMO_STANDIN_PIDS[@]} -eq 0 ] && return 0
  kill "${DEMO_STANDIN_PIDS[@]}" 2>/dev/null || true
  wait "${DEMO_STANDIN_PIDS[@]}" 2>/dev/null || true
  DEMO_STANDIN_PIDS=()
}
