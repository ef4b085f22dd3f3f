#!/usr/bin/env bash
# A self-signed certificate for localhost / 127.0.0.1 that doubles as the CA the tests
# trust: DIR/tls/cert.pem, DIR/tls/key.pem. Writes QB_TEST_CA to servers.env.
set -euo pipefail
dir=${1:?}
mkdir -p "$dir/tls"
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
  -keyout "$dir/tls/key.pem" -out "$dir/tls/cert.pem" >/dev/null 2>&1
chmod 0755 "$dir/tls"
chmod 0644 "$dir/tls/cert.pem" "$dir/tls/key.pem"
echo "QB_TEST_CA=$dir/tls/cert.pem" >> "$dir/servers.env"
