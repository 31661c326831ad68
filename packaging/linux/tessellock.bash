# bash completion for tessellock(1)

_tessellock() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion || return
    else
        cur="${COMP_WORDS[COMP_CWORD]}"
        prev="${COMP_WORDS[COMP_CWORD - 1]}"
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local commands="create add list extract test help"
    local global="-h --help -V --version -q --quiet --threads --codepage --password-file --password-fd"

    # Options that take a value.
    case "$prev" in
        --password-file)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        -o | -C | --output)
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --cipher)
            COMPREPLY=($(compgen -W "rijndael aes blowfish veltra simple" -- "$cur"))
            return
            ;;
        --level)
            COMPREPLY=($(compgen -W "none very-low low moderate high very-high 0 1 2 3 4 5" -- "$cur"))
            return
            ;;
        --codepage)
            COMPREPLY=($(compgen -W "1250 1251 1252 1253 1254 1255 1256 1257 1258 utf-8" -- "$cur"))
            return
            ;;
        --threads | --password-fd)
            return
            ;;
    esac

    # The command is the first word that is neither an option nor an option's value.
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
            --threads | --codepage | --password-file | --password-fd) ((i++)) ;;
            -*) ;;
            *)
                command="${words[i]}"
                break
                ;;
        esac
    done

    local options archive=0
    case "$command" in
        "")
            if [[ "$cur" == -* ]]; then
                COMPREPLY=($(compgen -W "$global" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "$commands" -- "$cur"))
                # A bare archive lists it.
                COMPREPLY+=($(compgen -f -X '!*.[tT][lL][kK]' -- "$cur"))
                COMPREPLY+=($(compgen -d -S / -- "$cur"))
                compopt -o nospace 2>/dev/null
                [[ ${#COMPREPLY[@]} -eq 1 && "${COMPREPLY[0]}" != */ ]] && compopt +o nospace 2>/dev/null
            fi
            return
            ;;
        help)
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            return
            ;;
        create | add)
            options="--cipher --level --no-crc --no-times --no-paths --no-attributes --follow-links -v --verbose"
            [[ "$command" == create ]] && options+=" --overwrite"
            ;;
        list) options="-l --long --json"; archive=1 ;;
        extract)
            options="-o -C --output -c --stdout --overwrite --skip-existing --private -v --verbose"
            archive=1
            ;;
        test) options="-v --verbose"; archive=1 ;;
        *) return ;;
    esac

    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$options $global" -- "$cur"))
        return
    fi
    # The archive (the first word after the command) is a .tlk; the rest are files to pack or
    # names inside the archive.
    local after=0
    for ((i = i + 1; i < cword; i++)); do
        case "${words[i]}" in
            --threads | --codepage | --password-file | --password-fd | --cipher | --level | -o | -C | --output)
                ((i++))
                ;;
            -*) ;;
            *) ((after++)) ;;
        esac
    done
    if ((archive && after == 0)); then
        COMPREPLY=($(compgen -f -X '!*.[tT][lL][kK]' -- "$cur") $(compgen -d -S / -- "$cur"))
        compopt -o nospace 2>/dev/null
        [[ ${#COMPREPLY[@]} -eq 1 && "${COMPREPLY[0]}" != */ ]] && compopt +o nospace 2>/dev/null
    elif ((archive)); then
        return
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
} &&
    complete -F _tessellock tessellock
