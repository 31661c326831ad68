# fish completion for tessellock(1)

set -l commands create add list extract test help

complete -c tessellock -f
complete -c tessellock -n "not __fish_seen_subcommand_from $commands" -a create -d 'Pack files and folders into a new archive'
complete -c tessellock -n "not __fish_seen_subcommand_from $commands" -a add -d 'Add files and folders to an archive'
complete -c tessellock -n "not __fish_seen_subcommand_from $commands" -a list -d 'List the files of an archive'
complete -c tessellock -n "not __fish_seen_subcommand_from $commands" -a extract -d 'Restore files from an archive'
complete -c tessellock -n "not __fish_seen_subcommand_from $commands" -a test -d 'Decode every file and check every CRC'
complete -c tessellock -n "not __fish_seen_subcommand_from $commands" -a help -d 'Show the help of a command'
complete -c tessellock -n "__fish_seen_subcommand_from help" -a "create add list extract test"

# Options of every command.
complete -c tessellock -s h -l help -d 'Show the help'
complete -c tessellock -s V -l version -d 'Show the version'
complete -c tessellock -s q -l quiet -d 'Show no progress'
complete -c tessellock -l threads -x -d 'Worker threads (0: one per core)'
complete -c tessellock -l codepage -x -a '1250 1251 1252 1253 1254 1255 1256 1257 1258 utf-8' -d 'Code page of the stored names'
complete -c tessellock -l password-file -r -F -d 'Read the password from a file (- for standard input)'
complete -c tessellock -l password-fd -x -d 'Read the password from an open descriptor'

# create and add: files and folders to pack, and the new archive's choices.
set -l new "__fish_seen_subcommand_from create add"
complete -c tessellock -n $new -F
complete -c tessellock -n $new -l cipher -x -a 'rijndael aes blowfish veltra simple' -d 'Cipher'
complete -c tessellock -n $new -l level -x -a 'none very-low low moderate high very-high 0 1 2 3 4 5' -d 'Compression level'
complete -c tessellock -n $new -l no-crc -d 'Store no CRC-32 of each file'
complete -c tessellock -n $new -l no-times -d 'Store no time stamps'
complete -c tessellock -n $new -l no-paths -d 'Store file names without their folders'
complete -c tessellock -n $new -l no-attributes -d 'Clear the attributes option'
complete -c tessellock -n $new -l follow-links -d 'Pack what links to folders lead to, each folder once'
complete -c tessellock -n "__fish_seen_subcommand_from create" -l overwrite -d 'Replace an existing archive without asking'

# list, extract, test: an archive, offered as bash and zsh offer it (.tlk files and folders to
# look in); the words after it are names inside the archive, which no file list knows.
function __tessellock_archives
    set -l token (commandline -ct)
    set -l paths (complete -C "__fish_command_without_completions $token")
    string match -r -i -- '^[^\t]*(?:\.tlk|/)(?:\t.*)?$' $paths
end
# True while the word being completed is the archive: the first word after list, extract or
# test, or the first word of all (a bare archive lists it).
function __tessellock_wants_archive
    set -l words (commandline -opc)
    set -e words[1]
    set -l takes_value 0
    set -l command ""
    for word in $words
        if test $takes_value = 1
            set takes_value 0
            continue
        end
        switch $word
            case --threads --codepage --password-file --password-fd -o -C --output
                set takes_value 1
            case '-*'
            case '*'
                if test -n "$command"
                    return 1
                end
                contains -- $word list extract test; or return 1
                set command $word
        end
    end
    return 0
end
complete -c tessellock -n __tessellock_wants_archive -a '(__tessellock_archives)'
complete -c tessellock -n "__fish_seen_subcommand_from list" -s l -l long -d 'The ten columns of the Windows list'
complete -c tessellock -n "__fish_seen_subcommand_from list" -l json -d 'The listing as JSON'
set -l extract "__fish_seen_subcommand_from extract"
complete -c tessellock -n $extract -s o -l output -x -a '(__fish_complete_directories)' -d 'Folder to restore into'
complete -c tessellock -n $extract -s C -x -a '(__fish_complete_directories)' -d 'Folder to restore into'
complete -c tessellock -n $extract -s c -l stdout -d 'Write the files to standard output'
complete -c tessellock -n $extract -l overwrite -d 'Replace existing files without asking'
complete -c tessellock -n $extract -l skip-existing -d 'Keep existing files without asking'
complete -c tessellock -n $extract -l private -d 'New files 0600 and folders 0700'
complete -c tessellock -n "__fish_seen_subcommand_from create add extract test" -s v -l verbose -d 'Name each file as it is handled'
