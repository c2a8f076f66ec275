#!/usr/bin/env bash
# Runs every line of runs.txt with the replay given and compares the SHA-256 of
# each output with digests.txt; with --record, writes digests.txt instead.
# usage: check.sh REPLAY [--record]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
replay=$1
record=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/*_script.txt "$work"/
cd "$work"
actual=$work/digests.actual
: >"$actual"
number=0
while IFS= read -r line; do
  [[ -z $line || $line == \#* ]] && continue
  number=$((number + 1))
  rm -f t.jsonl p.png q.png r.png g.gif
  # shellcheck disable=SC2086
  "$replay" $line >/dev/null
  for f in t.jsonl p.png q.png r.png g.gif; do
    if [[ -e $f ]]; then
      echo "$number $f $(sha256sum "$f" | cut -d' ' -f1)" >>"$actual"
    fi
  done
done <"$here/runs.txt"
if [[ $record == --record ]]; then
  cp "$actual" "$here/digests.txt"
  echo "recorded $(wc -l <"$actual") digests"
  exit 0
fi
if ! diff -u "$here/digests.txt" "$actual"; then
  echo "replay's outputs differ from the recorded ones (run, file, SHA-256 above)" >&2
  exit 1
fi
