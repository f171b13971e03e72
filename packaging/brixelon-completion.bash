# Completion of brixelon's commands, options and files in bash.        -*- shell-script -*-
# Installed as share/bash-completion/completions/brixelon, which bash-completion loads the
# first time brixelon is completed; it needs nothing of bash-completion's own functions.

# Adds the files and directories whose names begin with $1, quoted as file names.
_brixelon_files()
{
    local IFS=$'\n'
    COMPREPLY+=($(compgen -f -- "$1"))
    compopt -o filenames 2>/dev/null
}

# Adds the files and directories whose names begin with $2, each behind the prefix $1, quoted
# as file names; a directory with its "/", which readline adds only to a name of its own.
_brixelon_prefixed_files()
{
    local IFS=$'\n' file
    for file in $(compgen -f -- "$2"); do
        [[ -d $file ]] && file+=/
        COMPREPLY+=("$1$file")
    done
    compopt -o filenames 2>/dev/null
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]] && compopt -o nospace 2>/dev/null
}

_brixelon()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command=${COMP_WORDS[1]} i
    COMPREPLY=()

    # bash splits "--output=ZIEL" at "=" into three words; so for --size and --directory.
    if [[ $cur == = && $prev == --@(output|size|directory) ]]; then
        cur=""
    elif [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --@(output|size|directory) ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help -h --version' -- "$cur"))
        else
            # Files given alone open the windows.
            COMPREPLY=($(compgen -W 'split join check' -- "$cur"))
            _brixelon_files "$cur"
        fi
        return
    fi

    if [[ $command == join && ($prev == -o || $prev == --output) ]]; then
        _brixelon_files "$cur"
        return
    fi
    if [[ $command == split && ($prev == -C || $prev == --directory) ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
        return
    fi
    if [[ $command == split && ($prev == -b || $prev == --size) ]]; then
        COMPREPLY=($(compgen -W 'floppy cd650 cd700 dvd fat32' -- "$cur"))
        return
    fi

    local options='--help -h --version --'
    case $command in
    join) options+=' -o --output= --force' ;;
    split) options+=' --no-sums -b --size= -C --directory=' ;;
    check) ;;
    -*) return ;;
    *) options="" ;; # more files for the windows
    esac
    # An option given once is not offered again; after "--" none is.
    for ((i = 2; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --) options="" ;;
        --force) options=${options/ --force/} ;;
        --no-sums) options=${options/ --no-sums/} ;;
        -b | --size | -C | --directory) ((i++)) ;; # its value
        -o | --output)
            options=${options/ -o --output=/}
            ((i++)) # its target, whatever it looks like
            [[ ${COMP_WORDS[i]} == = ]] && ((i++))
            ;;
        -o*) options=${options/ -o --output=/} ;;
        esac
    done
    # The target joined to its option, -oZIEL: a file name behind the -o.
    if [[ $options == *' -o '* && $cur == -o?* ]]; then
        _brixelon_prefixed_files -o "${cur#-o}"
        return
    fi
    if [[ -n $options && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY[*]} == --output= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    _brixelon_files "$cur"
}

complete -F _brixelon brixelon
