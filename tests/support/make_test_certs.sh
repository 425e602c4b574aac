#!/bin/sh
# Makes the certificates of the TLS tests in OUTDIR (openssl command line):
#   ca.pem                  a test certificate authority
#   server.pem, server.key  a server certificate from it, for 127.0.0.1 and localhost
#   other-ca.pem            an unrelated authority
#   other-server.pem/.key   a server certificate for the same names from that one
# Keys are P-256, certificates valid for ten days from now.
set -eu
out=${1:?usage: make_test_certs.sh OUTDIR}
mkdir -p "$out"
cd "$out"

make_ca() {  # name subject
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 10 \
    -subj "/CN=$2" -keyout "$1.key" -out "$1.pem" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}

make_server() {  # name ca
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
    -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 10 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

make_ca ca "VantaUpdate test CA"
make_ca other-ca "Someone else's CA"
make_server server ca
make_server other-server other-ca
