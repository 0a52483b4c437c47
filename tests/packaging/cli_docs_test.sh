#!/usr/bin/env bash
# The manual page and the bash completion of corvane-cli cover every command and every option
# that the program's own --help texts list, and the completion offers them where they belong.
#   cli_docs_test.sh <corvane-cli> <manual page source> <completion script>
set -euo pipefail
cli=$1 manual=$2 completion=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

commands=$("$cli" --help | sed -n 's/^  \([a-z][a-z-]*\)  .*/\1/p')
[ -n "$commands" ] || { echo "FAIL: no commands in corvane-cli --help" >&2; exit 1; }
options_of() { "$@" --help | grep -o -- '--[a-z][a-z-]*' | sort -u; }

# Roff writes each hyphen as \-.
in_manual() { grep -qF -- "$(sed 's/-/\\-/g' <<<"$1")" "$manual"; }
in_completion() { grep -qE -- "(^|[[:space:]\"])$1([[:space:]\")]|$)" "$completion"; }

for option in $(options_of "$cli"); do
  in_manual "$option" || fail "the manual page lacks corvane-cli $option"
  in_completion "$option" || fail "the completion lacks corvane-cli $option"
done
for command in $commands; do
  in_manual "corvane-cli $command" || fail "the manual page lacks the command $command"
  in_completion "$command" || fail "the completion lacks the command $command"
  for option in $(options_of "$cli" "$command"); do
    in_manual "$option" || fail "the manual page lacks corvane-cli $command $option"
    in_completion "$option" || fail "the completion lacks corvane-cli $command $option"
  done
done

# What the completion offers for a command line whose last word is being typed.
# shellcheck source=/dev/null
source "$completion"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/projects"
touch "$work/pictures.txt"
offers() {
  read -ra COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _corvane_cli
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}
while IFS='|' read -r line want; do
  got=$(offers "${line//@/$work}")
  [ "$got" = "${want//@/$work}" ] || fail "completing '$line' offers '$got', expected '$want'"
done <<'CASES'
corvane-cli s|scan serve
corvane-cli d|diff
corvane-cli diff @/p|@/photos @/pictures.txt @/projects
corvane-cli --v|--version
corvane-cli scan --no-|--no-allocated --no-hidden
corvane-cli scan --top |
corvane-cli scan --json @/p|@/photos @/projects
corvane-cli scan --from @/p|@/photos @/pictures.txt @/projects
corvane-cli scan --ex|--exclude --exclude-from --export
corvane-cli scan --hard-links |each once
corvane-cli scan --exclude-from @/p|@/photos @/pictures.txt @/projects
corvane-cli serve --|--help --snapshot-every
CASES

[ "$failures" = 0 ] || exit 1
echo "manual page and completion cover: $(echo $commands) and their options"
