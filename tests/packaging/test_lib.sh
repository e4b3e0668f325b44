# Helpers shared by the install and documentation checks. Sourced.

# Exit code that CTest reads as "skipped" (SKIP_RETURN_CODE).
readonly SKIPPED=77
failures=0

skip() {
  echo "skipped: $*"
  exit "$SKIPPED"
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends the test: failed when any check failed.
finish() {
  if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

need_commands() {
  local c
  for c in "$@"; do
    command -v "$c" >/dev/null 2>&1 || skip "$c is not installed"
  done
}

# A scratch folder of its own, emptied first; kept after the test so that a
# failure can be looked at.
scratch_dir() {
  rm -rf "$1"
  mkdir -p "$1"
}

# The options `xaroest --help` lists (-a ... --version), one per line.
help_options() {
  KAVEL_LOG=/dev/null "$1" --help |
    sed -n '/^Usage:/,/^$/p' | grep -oE '^  -(-[a-z][a-z-]*|[A-Za-z])' | sed 's/^ *//'
}

# The settings it lists, one per line.
help_settings() {
  KAVEL_LOG=/dev/null "$1" --help |
    sed -n '/^Settings/,/^$/p' | grep -oE '^  [A-Z][A-Z0-9_]+' | sed 's/^ *//'
}

# The exit codes it names, one per line.
help_exit_codes() {
  KAVEL_LOG=/dev/null "$1" --help |
    sed -n '/^Exit codes:/,/^$/p' | grep -oE '\b[0-9]+\b'
}

# A manual page as plain text, without the overstrike of bold and underline.
render_man() {
  mandoc -T ascii "$1" 2>/dev/null | sed -e 's/.\x08//g'
}

# The body of a section (NAME) or subsection (   Name) of a rendered page,
# up to the next heading.
man_section() {
  awk -v name="$1" '
    /^[A-Z]/ || /^   [A-Z]/ { inside = ($0 == name || $0 == "   " name); next }
    inside { print }'
}
