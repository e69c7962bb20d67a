#!/usr/bin/env bash
# Writes KV_root_cert.pem: the public certificate of the program's own certification
# authority, trusted for the configuration service. The private key is made in a
# temporary folder and never kept here; sign the service certificates with it elsewhere.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 7300 \
  -keyout "$work/ca.key" -out KV_root_cert.pem \
  -subj "/O=Korvane/CN=Korvane Root CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"
