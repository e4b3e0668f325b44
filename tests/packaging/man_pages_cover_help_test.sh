#!/usr/bin/env bash
# The manual pages have an entry for everything the programs' own help
# lists: xaroest(1) for every option, setting and exit code of
# `xaroest --help`, qdxtool(1) for every command and option of qdxtool's
# usage.
# Usage: man_pages_cover_help_test.sh SOURCE_DIR XAROEST QDXTOOL
set -u
source "$(dirname "$0")/test_lib.sh"
source_dir="$1"
xaroest="$2"
qdxtool="$3"
need_commands mandoc

xaroest_page="$(render_man "$source_dir/docs/man/xaroest.1")"
qdxtool_page="$(render_man "$source_dir/docs/man/qdxtool.1")"

# has_entry TEXT NAME: NAME heads an entry of a list in TEXT (the lists'
# tags start at column 6), alone or before a blank or a comma.
has_entry() {
  awk -v name="$2" '
    index($0, "     " name) == 1 {
      rest = substr($0, 6 + length(name))
      if (rest == "" || rest ~ /^[ ,]/) found = 1
    }
    END { exit !found }' <<<"$1"
}

options="$(help_options "$xaroest")"
settings="$(help_settings "$xaroest")"
exit_codes="$(help_exit_codes "$xaroest")"
# The help must have been parsed, or the checks below would pass on nothing.
for what in options settings exit_codes; do
  [ -n "${!what}" ] || fail "no $what found in xaroest --help"
done

# Exit 255 (the runtime failing around the run) is not in the short help.
# A name that has no entry has none: the matching is not vacuous.
has_entry "$xaroest_page" "--no-such-option" && fail "has_entry finds an entry that does not exist"
has_entry "$xaroest_page" "-" && fail "has_entry takes a prefix for an entry"

checks=(
  "Options|$options"
  "ENVIRONMENT|$settings"
  "EXIT STATUS|$exit_codes
255"
)
for check in "${checks[@]}"; do
  section="${check%%|*}"
  body="$(man_section "$section" <<<"$xaroest_page")"
  [ -n "$body" ] || fail "xaroest(1) has no section $section"
  while read -r name; do
    has_entry "$body" "$name" || fail "xaroest(1) $section has no entry for $name"
  done <<<"${check#*|}"
done

# The capture file's name as the help gives it.
capture_name="$(KAVEL_LOG=/dev/null "$xaroest" --help | grep -oE 'XAROEST_<[a-z]+>_<[a-z]+>\.csv')"
has_entry "$(man_section FILES <<<"$xaroest_page")" "$capture_name" ||
  fail "xaroest(1) FILES has no entry for $capture_name"

usage="$("$qdxtool" --help)"
commands="$(grep -oE '^ *(usage:)? *qdxtool [a-z]+' <<<"$usage" | awk '{print $NF}')"
generate_options="$(grep -oE -- '--[a-z][a-z-]*' <<<"$usage" | grep -v -x -- --help | sort -u)"
[ -n "$commands" ] && [ -n "$generate_options" ] || fail "qdxtool's usage was not parsed"
description="$(man_section DESCRIPTION <<<"$qdxtool_page")"
while read -r name; do
  has_entry "$description" "$name" || fail "qdxtool(1) has no entry for the command $name"
done <<<"$commands"
has_entry "$description" "-h" || fail "qdxtool(1) has no entry for -h, --help"
generate_section="$(man_section "Options of generate" <<<"$qdxtool_page")"
while read -r name; do
  has_entry "$generate_section" "$name" || fail "qdxtool(1) has no entry for $name"
done <<<"$generate_options"
finish
