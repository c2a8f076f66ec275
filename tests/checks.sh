# Sourced by the shell tests that run a table of checks: check WHAT CMD...
# runs CMD and says "ok" or "FAIL" for WHAT on stderr; checks_passed, last,
# says how many passed and succeeds only when all did.
checks=0 failures=0
check() {
  local what=$1
  shift
  checks=$((checks + 1))
  if "$@"; then
    echo "ok   - $what" >&2
  else
    failures=$((failures + 1))
    echo "FAIL - $what" >&2
  fi
}

checks_passed() {
  echo "$((checks - failures)) of $checks checks passed" >&2
  ((failures == 0))
}
