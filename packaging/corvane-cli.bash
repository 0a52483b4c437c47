# bash completion for corvane-cli: its commands, each command's options, the folder to scan and
# the scan file to read or write, the trees to compare.
# Uses only bash's own compgen, so it works with or without the bash-completion package.

_corvane_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done
    COMPREPLY=()

    case $command in
        "")
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
            else
                mapfile -t COMPREPLY < <(compgen -W "scan serve diff help" -- "$cur")
            fi
            ;;
        scan)
            case $prev in
                --top) return 0 ;;  # a number
                --find) return 0 ;;  # a text or pattern
                --exclude) return 0 ;;  # a pattern
                --hard-links)
                    mapfile -t COMPREPLY < <(compgen -W "once each" -- "$cur")
                    return 0
                    ;;
                --export | --from | --exclude-from)  # a file
                    compopt -o filenames 2>/dev/null
                    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
                    return 0
                    ;;
            esac
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--no-hidden --follow-symlinks --one-file-system
                    --no-allocated --hard-links --exclude --exclude-from --network-filesystems --events --json --top --find --export --from --help" -- "$cur")
            else
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            fi
            ;;
        diff)
            [[ $prev == --top ]] && return 0  # a number
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--top --json --help" -- "$cur")
            else
                compopt -o filenames 2>/dev/null  # a folder or a scan file
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            fi
            ;;
        serve)
            [[ $cur == -* ]] && mapfile -t COMPREPLY < <(compgen -W "--snapshot-every --help" -- "$cur")
            ;;
    esac
    return 0
}

complete -F _corvane_cli corvane-cli
