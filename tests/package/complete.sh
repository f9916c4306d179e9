#!/usr/bin/env bash
# Prints what bash-completion offers for a korvu command line, each reply in brackets: the
# installed completion, loaded on demand by bash-completion's loader as an interactive shell
# would. The line is split at blanks; a trailing blank starts an empty word.
#   tests/package/complete.sh 'korvu -w '
source /usr/share/bash-completion/bash_completion
line=$1
read -ra COMP_WORDS <<< "$line"
[[ $line == *' ' ]] && COMP_WORDS+=("")
COMP_LINE=$line
COMP_POINT=${#line}
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_completion_loader korvu
function=$(complete -p korvu | sed -E 's/.*-F ([^ ]+).*/\1/')
COMPREPLY=()
"$function" korvu "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '[%s]' "${COMPREPLY[@]}"
echo
