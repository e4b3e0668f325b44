#!/usr/bin/env bash
# The bash completion of xaroest, sourced into a plain bash (no
# bash-completion package) and called as bash would call it.
# Usage: completion_test.sh SOURCE_DIR XAROEST WORK_DIR
set -u
source "$(dirname "$0")/test_lib.sh"
source_dir="$1"
xaroest="$2"
work="$3"
script="$source_dir/tools/completion/xaroest.bash"
scratch_dir "$work"

# Files to complete against; one name has a blank.
mkdir -p "$work/files/mail" "$work/files/reports"
touch "$work/files/report.txt" "$work/files/hub 1.csv" "$work/files/hub2.csv" \
  "$work/files/all.ind" "$work/files/mailing.txt"

# candidates WORD...: what the completion offers for the last word, sorted,
# one per line.
candidates() {
  (
    cd "$work/files" || exit 1
    # shellcheck source=/dev/null
    source "$script"
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _xaroest
    printf '%s\n' "${COMPREPLY[@]}" | sort
  )
}

registered="$(bash --norc --noprofile -c "source '$script' && complete -p xaroest")"
[ "$registered" = "complete -F _xaroest xaroest" ] ||
  fail "complete -p xaroest says: $registered"

# words | expected candidates (comma-separated)
cases=(
  "xaroest --h|--help,--html"
  "xaroest --fl|--fleet"
  "xaroest -q -v|-v"
  "xaroest KAVEL_|KAVEL_DATA,KAVEL_INI,KAVEL_LOG"
  "xaroest XAROEST_CLICKHOUSE_S|XAROEST_CLICKHOUSE_SHARDS,XAROEST_CLICKHOUSE_SILENT_SECONDS,XAROEST_CLICKHOUSE_STREAM"
  "xaroest -Z XAROEST_P|XAROEST_PROGRESS"
  "xaroest -a hub|hub 1.csv,hub2.csv"
  "xaroest -a all.ind hu|hub 1.csv,hub2.csv"
  "xaroest -Z mai|mail,mailing.txt"
  "xaroest -p 10 rep|report.txt,reports"
)
# After an option that takes a file, file names only, never options.
for option in -a -i -j -o --html; do
  cases+=("xaroest $option rep|report.txt,reports" "xaroest -q $option -|")
done
for c in "${cases[@]}"; do
  read -r -a words <<<"${c%%|*}"
  # A last word left empty by the split is the empty word being completed.
  [[ "${c%%|*}" == *" " ]] && words+=("")
  want="$(tr ',' '\n' <<<"${c#*|}" | sed '/^$/d' | sort)"
  got="$(candidates "${words[@]}" | sed '/^$/d')"
  [ "$got" = "$want" ] || fail "${c%%|*}: got [$(paste -sd, <<<"$got")], want [${c#*|}]"
done

# Every option and setting of `xaroest --help` is offered.
all_options="$(candidates xaroest -)"
all_settings="$( (candidates xaroest XAROEST_; candidates xaroest KAVEL_) | sort)"
while read -r option; do
  grep -qxF -- "$option" <<<"$all_options" || fail "the option $option is not completed"
done < <(help_options "$xaroest")
[ "$all_settings" = "$(help_settings "$xaroest" | sort)" ] ||
  fail "completed settings [$(paste -sd' ' <<<"$all_settings")] are not those of --help"
finish
