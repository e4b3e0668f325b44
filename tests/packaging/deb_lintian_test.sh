#!/usr/bin/env bash
# lintian finds no error in the Debian package that the deb_package test
# built; its warnings are shown. No override file is shipped.
# Usage: deb_lintian_test.sh PACKAGE_WORK_DIR
set -u
source "$(dirname "$0")/test_lib.sh"
work="$1"
need_commands lintian
shopt -s nullglob
packages=("$work"/out/xaroest_*.deb)
((${#packages[@]} == 1)) || skip "no package was built (see the deb_package test)"

lintian --fail-on error "${packages[0]}" >"$work/lintian.log" 2>&1
status=$?
# lintian warns when it runs as root; that line is about the machine.
grep -v 'running with root privileges' "$work/lintian.log"
errors="$(grep -E '^E: ' "$work/lintian.log")"
[ -z "$errors" ] || fail "lintian reports errors:"$'\n'"$errors"
# 2 is its answer to errors (--fail-on error), 1 a lintian that could not
# run, whose silence proves nothing.
[ "$status" = 0 ] || [ "$status" = 2 ] || fail "lintian exited $status"
[ "$status" = 0 ] || [ -n "$errors" ] || fail "lintian exited $status without an error line"
finish
