# bash completion for xaroest. Installed as
# share/bash-completion/completions/xaroest; works sourced on its own too,
# without the bash-completion package's helpers.

# File and folder names starting with $1, one per line so that names with
# blanks stay whole.
_xaroest_files() {
  local IFS=$'\n'
  # compopt works only while completing: a test that calls the function
  # directly has no completion to change.
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -- "$1"))
}

_xaroest() {
  local cur="${COMP_WORDS[COMP_CWORD]}"
  local prev=""
  ((COMP_CWORD > 0)) && prev="${COMP_WORDS[COMP_CWORD - 1]}"
  local options="-a -c -h -i -j -o -p -q -v -Z --fleet --help --html --version"
  local settings="KAVEL_DATA KAVEL_INI KAVEL_LOG XAROEST_PROGRESS
    XAROEST_SAMPLE_SEED XAROEST_BUCKETS XAROEST_CLICKHOUSE
    XAROEST_CLICKHOUSE_KEEP XAROEST_CLICKHOUSE_RUN XAROEST_CLICKHOUSE_CLUSTER
    XAROEST_CLICKHOUSE_SHARDS XAROEST_CLICKHOUSE_CONNECT_SECONDS
    XAROEST_CLICKHOUSE_SILENT_SECONDS XAROEST_CLICKHOUSE_STREAM XAROEST_SERVER_NAME"
  COMPREPLY=()

  case "$prev" in
    # A fleet run's name is the server's to know.
    --fleet) return 0 ;;
    -a | -i | -j | -o | --html)
      _xaroest_files "$cur"
      return 0
      ;;
  esac
  case "$cur" in
    XAROEST_* | KAVEL_*) COMPREPLY=($(compgen -W "$settings" -- "$cur")) ;;
    -*) COMPREPLY=($(compgen -W "$options" -- "$cur")) ;;
    # The path to scan, or more captures after -a.
    *) _xaroest_files "$cur" ;;
  esac
  return 0
}

complete -F _xaroest xaroest
