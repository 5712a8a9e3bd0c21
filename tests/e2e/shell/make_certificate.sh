#!/usr/bin/env bash
# Makes the dev build's throw-away certificates in DIR before any test starts: devserver's
# authority and server certificate, and the file the dev build trusts (the authority, which the
# launcher checks the chain against, then the server's own certificate, which the web view needs).
set -euo pipefail
dir=${1:?usage: make_certificate.sh DIR}
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/devcert.sh"
orlu_make_dev_cert "$dir"
cat "$dir/ca.pem" "$dir/server.pem" >"$dir/trusted.pem"
