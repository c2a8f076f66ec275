#!/usr/bin/env bash
# replay's manual page: well formed for groff (any warning fails), and naming
# every option and form that `replay --help` gives, so that neither falls
# behind the other.
# usage: man_page.sh REPLAY MANUAL_PAGE
set -euo pipefail
replay=$1
page=$2

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [[ -n $warnings ]]; then
  echo "$page: groff warns:" >&2
  echo "$warnings" >&2
  exit 1
fi

# Plain text: no bold or underlining, and lines long enough not to break a name.
rendered=$(groff -man -Tascii -P-cbou -rLL=200n "$page")
usage=$("$replay" --help)
missing=0
# --opt is the usage's word for any option.
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$usage" | grep -vx -- --opt | sort -u) "replay diff"; do
  if ! grep -qF -- "$option" <<<"$rendered"; then
    echo "$page does not name $option, which replay --help gives" >&2
    missing=1
  fi
done
exit "$missing"
