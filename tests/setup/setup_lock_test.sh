#!/usr/bin/env bash
# tools/setup.sh while another package manager holds the lock: it says that
# it waits, calls apt-get only once the lock is free, and then succeeds. The
# lock is the machine's own; apt-get is a stand-in that records its calls,
# so that nothing is installed.
# usage: setup_lock_test.sh HOLD_LOCK
set -euo pipefail
hold_lock=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: the package manager's lock can be taken by root only"
  exit 77
fi
lock=/var/lib/dpkg/lock-frontend
if [[ ! -e $lock ]]; then
  echo "SKIP: no $lock: not a Debian package manager here"
  exit 77
fi

scratch=$(mktemp -d)
holder=
setup=
cleanup() {
  exec 3>&- || true
  [[ -n $setup ]] && kill "$setup" 2>/dev/null || true
  [[ -n $holder ]] && kill "$holder" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- setup's standard error:"
  cat "$scratch/err" || true
  echo "--- apt-get calls:"
  cat "$scratch/calls" || true
  exit 1
}

# Waits up to $2 seconds (60 unless given) for a condition, with a short
# pause between looks.
wait_until() {
  local deadline=$((SECONDS + ${2:-60}))
  until eval "$1"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

mkdir "$scratch/bin"
cat >"$scratch/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$APT_CALLS"
FAKE
chmod +x "$scratch/bin/apt-get"
: >"$scratch/calls"

mkfifo "$scratch/release"
"$hold_lock" "$lock" <"$scratch/release" >"$scratch/held" &
holder=$!
exec 3>"$scratch/release"
# A real package manager may hold it for a while first.
wait_until '[[ -s $scratch/held ]]' 150 || fail "the lock was never taken"

# A name no archive has: missing, so that setup must call apt-get for it.
PATH="$scratch/bin:$PATH" APT_CALLS="$scratch/calls" \
  bash "$source_dir/tools/setup.sh" steering-demos-lock-test-package 2>"$scratch/err" 3>&- &
setup=$!
wait_until 'grep -q "waiting for the package manager.s lock" "$scratch/err"' ||
  fail "setup said nothing of the lock"
grep -q "held by process $holder" "$scratch/err" || fail "setup did not name the lock's holder"
kill -0 "$setup" 2>/dev/null || fail "setup ended while the lock was held"
[[ ! -s $scratch/calls ]] || fail "apt-get ran while the lock was held"

exec 3>&-
wait "$holder" || fail "the lock holder failed"
holder=
status=0
wait "$setup" || status=$?
setup=
((status == 0)) || fail "setup ended with status $status after the lock was free"
grep -q "^-o DPkg::Lock::Timeout=[0-9]* update" "$scratch/calls" || fail "no apt-get update"
grep -q "install .*steering-demos-lock-test-package" "$scratch/calls" || fail "no apt-get install"
echo "PASS: setup waited for the lock and then installed"
