#!/usr/bin/env bash
# Makes a test certificate authority and a server certificate for 127.0.0.1
# and localhost in FOLDER:
#   ca.pem ca.key      the test CA (trust it with QNL_CA_FILE=FOLDER/ca.pem)
#   server.pem server.key   signed by the CA
#   other-ca.pem other.pem other.key   a second CA and a server certificate it
#                      signed, for tests that a certificate from an unknown CA is refused
set -euo pipefail
DIR="${1:?usage: make_test_ca.sh FOLDER}"
mkdir -p "$DIR"
cd "$DIR"
# Valid for a week: some tests run later nights with the clock moved on.
mk() { # prefix
  openssl req -x509 -newkey rsa:2048 -nodes -days 7 -subj "/CN=qnl test CA $1" \
    -keyout "$1-ca.key" -out "$1-ca.pem" >/dev/null 2>&1
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$1.key" -out "$1.csr" >/dev/null 2>&1
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$1-ca.pem" -CAkey "$1-ca.key" -CAcreateserial \
    -days 7 -extfile "$1.ext" -out "$1.pem" >/dev/null 2>&1
  rm -f "$1.csr" "$1.ext"
}
mk server
mk other
mv server-ca.pem ca.pem; mv server-ca.key ca.key
mv other-ca.pem other-ca.pem 2>/dev/null || true
