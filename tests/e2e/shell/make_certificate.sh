#!/usr/bin/env bash
# Makes the dev build's throw-away certificates in DIR before anything starts: devserver's
# authority and server certificate, and the file the dev build trusts (the authority, which the
# launcher checks the chain against, then the server's own certificate, which the web view needs).
# Certificates still valid for a day are kept, so that a run of the suite and scripts/run at the
# same time agree on them; a lock keeps two of them from writing at once.
set -euo pipefail
dir=${1:?usage: make_certificate.sh DIR}
mkdir -p "$dir"
exec 9>"$dir.lock"
flock -w 60 9 || { echo "make_certificate.sh: $dir is locked by another run" >&2; exit 1; }
if [[ -s "$dir/trusted.pem" && -s "$dir/server.key" ]] &&
    openssl x509 -in "$dir/server.pem" -noout -checkend 86400 >/dev/null 2>&1 &&
    openssl verify -CAfile "$dir/ca.pem" "$dir/server.pem" >/dev/null 2>&1; then
    exit 0
fi
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/devcert.sh"
orlu_make_dev_cert "$dir"
cat "$dir/ca.pem" "$dir/server.pem" >"$dir/trusted.pem.new"
mv "$dir/trusted.pem.new" "$dir/trusted.pem"
