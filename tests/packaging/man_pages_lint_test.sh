#!/usr/bin/env bash
# mandoc's lint of the manual pages prints nothing but what depends on the
# machine: a page named under SEE ALSO that is not installed here.
# Usage: man_pages_lint_test.sh SOURCE_DIR
set -u
source "$(dirname "$0")/test_lib.sh"
source_dir="$1"
need_commands mandoc

for page in "$source_dir"/docs/man/*.1; do
  # "referenced manual not found" and the mandoc.db notes only say what
  # this machine has installed.
  messages="$(mandoc -T lint "$page" 2>&1 |
    grep -v -e 'STYLE: referenced manual not found' -e 'mandoc\.db' || true)"
  if [ -n "$messages" ]; then
    fail "mandoc -T lint $(basename "$page"):"
    printf '%s\n' "$messages"
  fi
done
finish
