#!/usr/bin/env bash
# Makes a throw-away certificate authority and a server certificate signed by it, for the
# loopback HTTPS stand-in of the tests. Usage: make-test-ca.sh DIR HOST...
# Writes DIR/ca.pem, DIR/server.pem and DIR/server.key. Nothing here is ever used outside tests.
set -euo pipefail
if [ "$#" -lt 2 ]; then
  echo "usage: make-test-ca.sh DIR HOST..." >&2
  exit 2
fi
dir="$1"
shift
mkdir -p "$dir"
san=""
for host in "$@"; do san="${san:+$san,}DNS:$host"; done
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=Corvane test CA" -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -subj "/CN=$1" -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" >"$dir/ext.cnf"
openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
  -days 2 -extfile "$dir/ext.cnf" -out "$dir/server.pem" 2>/dev/null
rm -f "$dir/server.csr" "$dir/ca.key" "$dir/ca.srl" "$dir/ext.cnf"
