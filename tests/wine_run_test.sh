#!/bin/sh
# scripts/wine-run tells Wine that could not start from a program that ran and failed: the first
# is tried again and named as such, the second is passed on at once with its own exit code.
# $1: the runner; WINEPREFIX: the prefix of the test run.
set -u
run=$1
failed=0
check() { if [ "$2" != "$3" ]; then echo "FAIL $1: got [$2], expected [$3]"; failed=1; fi; }

# A prefix that is not ours: Wine refuses to start, every time.
alien=$(mktemp -d) && chown nobody "$alien" 2>/dev/null || { echo "cannot make a foreign prefix (not root?): skipped"; exit 0; }
out=$(WINEPREFIX=$alien QL_WINE_START_ATTEMPTS=2 "$run" cmd /c "echo nie" 2>&1)
check "exit code of a Wine that never started" "$?" 125
check "attempts" "$(printf '%s\n' "$out" | grep -c 'starting it again')" 1
check "named as Wine's failure" "$(printf '%s\n' "$out" | grep -c 'wine-run: Wine could not start cmd (2 attempts')" 1
rm -rf "$alien"

# A program that ran and failed: its output and exit code, never a second run.
out=$("$run" cmd /c "echo gelaufen & exit 3" 2>&1)
check "exit code of a failed program" "$?" 3
check "its output, once" "$(printf '%s\n' "$out" | tr -d '\r')" "gelaufen "
exit $failed
