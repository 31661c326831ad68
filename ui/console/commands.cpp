#include "ui/console/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/app_values.h"
#include "app/cmdline.h"
#include "app/exit_codes.h"
#include "app/launch.h"
#include "app/new_archive_options.h"
#include "app/worker_thread.h"
#include "archive/archive_reader.h"
#include "archive/block_cipher.h"
#include "archive/format.h"
#include "archive/job_values.h"
#include "archive/message_table.h"
#include "archive/pipeline.h"
#include "base/kolvex.h"
#include "platform/code_page.h"
#include "platform/fs.h"
#include "ui/console/archive_lock.h"
#include "ui/console/command_words.h"
#include "ui/console/console_front_end.h"
#include "ui/console/display_name.h"
#include "ui/console/help_format.h"
#include "ui/console/password_check.h"
#include "ui/console/standard_output.h"
#include "ui/console/terminal.h"

namespace {

inline constexpr const char* kPasswordVariable = "TESSELLOCK_PASSWORD";

// What --version prints after the program's name and number.
inline constexpr const char* kLicenceText =
    "Copyright (c) 2026 The Tessellock developers\n"
    "MIT License: free to use, change and share; it comes with no warranty.";

std::string VersionText() {
    return std::string("tessellock ") + AppVersion + "\n" + kLicenceText;
}

// The long help after the options and commands, wrapped to the help's width.
std::string ProgramNotes() {
    std::string notes = HelpParagraph(
        "Passwords (8 to 1024 bytes) come from --password-file, --password-fd, the "
        "TESSELLOCK_PASSWORD environment variable, or a prompt without echo, in that order; a "
        "file or descriptor gives its first line. A password given as an argument (/Password) "
        "is visible to other users of this computer in the process list: prefer the others.");
    notes += "\nCiphers (--cipher):\n";
    notes += HelpItem("rijndael",
                      "Rijndael with 256-bit blocks and key (also 'aes'): the strong choice and "
                      "the default. Each 32-byte piece is encrypted on its own, so equal pieces "
                      "give equal output: repetition in the data shows, its content does not.");
    notes += HelpItem("blowfish",
                      "Blowfish with a 448-bit key, each 8-byte piece on its own: like rijndael "
                      "with smaller pieces, so more repetition shows.");
    notes += HelpItem("veltra, simple",
                      "VELTRA and Simple Cipher reuse one keystream for every block: they hide "
                      "the data only from someone who has no sample of it. Whoever knows part of "
                      "one file can read the same positions of every other block. Keep them for "
                      "compatibility.");
    notes += HelpParagraph(
        "Stored names, sizes and the file count are always encrypted with VELTRA, whatever the "
        "cipher: do not rely on them being secret.");
    notes += "\n" + HelpParagraph(
                        "Limits of the format: a file and a whole archive hold at most 4 GiB - 1 "
                        "byte (4294967295 bytes); a stored name holds at most 255 bytes.");
    notes += "\nExit status:\n";
    notes += ExitCodeHelp();
    notes += "\n" + HelpParagraph(
                        "The switches of the Windows program work too (a first argument "
                        "starting with '/'):");
    notes +=
        "  tessellock /Encrypt /Source:FOLDER-OR-FILE [/Target:ARCHIVE] [/Password:PW]\n"
        "             [/CompressLevel:N] [/Silent]\n"
        "  tessellock /Decrypt /Source:ARCHIVE [/Target:FOLDER] [/Password:PW] [/Silent]\n"
        "  tessellock /View /Source:ARCHIVE [/Password:PW]\n";
    notes += HelpParagraph(
        "Switch names match without regard to case and by prefix (/Encrypted is /Encrypt). "
        "/CompressLevel:N chooses 0 None, 1 Very Low (Default), 2 Low, 3 Moderate, 4 High, 5 Very "
        "High (Slowest). Missing choices come from the saved defaults (the settings file, "
        "~/.config/tessellock/settings.ini or $TESSELLOCK_SETTINGS); the archive name is "
        "proposed from the source (FOLDER.tlk beside the folder, NAME.tlk beside the file). "
        "/Silent asks nothing: a missing password is an error and an existing archive is not "
        "overwritten.");
    notes += "\nThe manual page tessellock(1) has the whole story.\n";
    return notes;
}

std::string ParentOf(const std::string& path) {
    // A backslash is part of a name on POSIX.
    const size_t cut = kNativeSeparator == '/' ? path.rfind('/') : path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Progress only on a terminal: a script sees messages only (and names with -v).
ProgressStyle StyleFor(bool quiet) {
    return !quiet && StandardErrorIsTerminal() ? ProgressStyle::Live : ProgressStyle::Quiet;
}

bool StoreValue(char* buffer, size_t size, const std::string& text, const char* what) {
    if (text.size() >= size) {
        PrintError(std::string("The ") + what + " is longer than " + std::to_string(size - 1) +
                   " characters.");
        return false;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// The password from --password-file, --password-fd or the environment, in that order, into
// Password. False (with a message) when a given source cannot be read.
bool TakeGivenPassword(const std::string& file, int fd) {
    std::string password, error;
    bool read = true;
    if (file == "-") {
        read = ReadPasswordFromDescriptor(0, password, error);
    } else if (!file.empty()) {
        read = ReadPasswordFromFile(file, password, error);
    } else if (fd >= 0) {
        read = ReadPasswordFromDescriptor(fd, password, error);
    } else if (const char* value = getenv(kPasswordVariable)) {
        password = value;
    }
    if (!read) {
        PrintError(error);
        return false;
    }
    // An empty one is no password given: the prompt asks.
    const PasswordProblem problem = CheckPassword(password);
    if (!password.empty() && (problem != PasswordProblem::None || !StorePassword(password))) {
        PrintError(PasswordProblemText(problem));
        WipeString(password);
        return false;
    }
    WipeString(password);
    return true;
}

// "/?", "/h" and "/help" in any case: the Windows program's way of asking for help.
bool IsHelpSwitch(const std::string& word) {
    std::string lowered;
    for (char c : word)
        lowered += char(tolower(static_cast<unsigned char>(c)));
    return lowered == "/?" || lowered == "/h" || lowered == "/help";
}

// The archive a reading job or an add is given is opened and its first bytes checked before a
// password is asked for it: a file that is none is said so at once. The status of the refusal,
// when there is one.
std::optional<ExitCode> ArchiveRefusal(const std::string& archive) {
    Message refusal;
    if (ProbeArchive(archive.c_str(), refusal))
        return std::nullopt;
    PrintError(UnixText(refusal));
    return ExitCodeForKind(refusal.kind);
}

bool IsSymbolicLink(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_symlink(path, error);
}

int Finish(ExitCode code) {
    JobThread.Join();  // at once, where WaitForLastJob would look ten times a second
    WipeBytes(Password, sizeof Password);
    UninitializeApp();
    // A listing, extracted bytes, help or the version that did not all arrive is a failure.
    if (!FinishStandardOutput())
        return int(ExitCode::IoError);
    return int(code);
}

// The Windows program's slash switches: the words as the shell split them.
int RunSwitches(int argc, char** argv) {
    CmdLine cmd;
    cmd.SetWords(argc, argv);
    CommandRequest request = InterpretCommandLine(cmd);
    // The command line holds the password: its copy goes as soon as it has been read.
    for (int i = 0; i < cmd.Count; ++i)
        WipeBytes(cmd.Args[i], size_t(cmd.Lengths[i]));
    cmd.Destroy();
    if (!request.Error.empty()) {
        PrintError(request.Error);
        return Finish(ExitCode::Usage);
    }
    if (request.Job == RequestJob::ListArchive || request.Job == RequestJob::ExtractArchive) {
        if (const std::optional<ExitCode> refused = ArchiveRefusal(request.Source))
            return Finish(*refused);
    }
    if (Password[0] == '\0' && !TakeGivenPassword("", -1))
        return Finish(ExitCode::Usage);

    ConsoleOptions options;
    options.silent = request.Silent;
    // A listing's rows are its progress.
    options.style = request.Job == RequestJob::ListArchive ? ProgressStyle::Quiet : StyleFor(false);
    options.levelGiven = request.CompressLevelGiven;
    if (request.Job == RequestJob::PackFolder || request.Job == RequestJob::PackFile) {
        if (!request.Source.empty()) {
            request.Source = AbsolutePath(request.Source);
            if (request.Job == RequestJob::PackFolder)
                request.Source += '/';
            StoreValue(OpenArchivePath, sizeof OpenArchivePath, request.Source, "source path");
        }
        // The proposal joins a bare name to an empty folder as "\name": a root path here.
        if (TargetArchivePath[0] != '\0' &&
            !StoreValue(TargetArchivePath, sizeof TargetArchivePath,
                        AbsolutePath(TargetArchivePath), "target path"))
            return Finish(ExitCode::Usage);
    }
    ConsoleFrontEnd frontEnd(options);
    frontEnd.SetJobSource(request.Source);
    LaunchRequest(request, frontEnd);
    return Finish(frontEnd.Status());
}

// The cipher words --cipher takes: each algorithm's own, and "aes" for Rijndael.
std::vector<std::string> CipherWords() {
    std::vector<std::string> words;
    for (const AlgorithmEntry& entry : kAlgorithmEntries) {
        words.push_back(entry.word);
        if (entry.id == int32_t(ALGO_RIJNDAEL))
            words.push_back("aes");
    }
    return words;
}

// The level words --level takes, in the order of the level entries (that of /CompressLevel:N):
// the entry's index is also its number.
constexpr const char* kLevelWords[] = {"none", "very-low", "low", "moderate", "high", "very-high"};
static_assert(std::size(kLevelWords) == size_t(kLevelCount));

// The level entry of a --level value (a word or its number), already checked.
int LevelEntryOf(const std::string& value) {
    for (int i = 0; i < kLevelCount; ++i) {
        if (value == kLevelWords[i] || value == std::to_string(i))
            return i;
    }
    return 1;
}

std::vector<std::string> LevelValues() {
    std::vector<std::string> values(std::begin(kLevelWords), std::end(kLevelWords));
    for (int i = 0; i < kLevelCount; ++i)
        values.push_back(std::to_string(i));
    return values;
}

void AddNewArchiveOptions(CLI::App* command, NewArchiveFlags& flags) {
    command
        ->add_option("--cipher", flags.cipher,
                     "rijndael (default; also aes), veltra, blowfish or simple")
        ->transform(CLI::IsMember(CipherWords(), CLI::ignore_case))
        ->group("New archive");
    command
        ->add_option("--level", flags.level,
                     "compression: none, very-low (the default), low,\n"
                     "moderate, high, very-high, or their numbers\n"
                     "0 to 5 (those of /CompressLevel:N)")
        ->transform(CLI::IsMember(LevelValues(), CLI::ignore_case))
        ->group("New archive");
    command->add_flag("--no-crc", flags.noCrc, "store no CRC-32 of each file")
        ->group("New archive");
    command->add_flag("--no-times", flags.noTimes, "store no time stamps")->group("New archive");
    command->add_flag("--no-paths", flags.noPaths, "store file names without their folders")
        ->group("New archive");
    command->add_flag("--no-attributes", flags.noAttributes, "clear the attributes option")
        ->group("New archive");
}

NewArchiveChoice ChoiceOf(const NewArchiveFlags& flags) {
    NewArchiveChoice choice;
    std::string cipher = flags.cipher;
    for (char& c : cipher)
        c = char(tolower(static_cast<unsigned char>(c)));
    int32_t id = int32_t(ALGO_RIJNDAEL);  // also for "aes"
    for (const AlgorithmEntry& entry : kAlgorithmEntries)
        if (cipher == entry.word)
            id = entry.id;
    choice.algorithm = AlgorithmEntryOfId(id);
    choice.level = LevelEntryOf(flags.level);
    choice.crcs = !flags.noCrc;
    choice.timeStamps = !flags.noTimes;
    choice.savePaths = !flags.noPaths;
    choice.attributes = !flags.noAttributes;
    return choice;
}

// The paths to pack, made absolute. A path that does not exist is an I/O failure; several
// paths in different folders are a usage error (with a message each).
ExitCode PreparePaths(std::vector<std::string>& paths) {
    for (std::string& path : paths) {
        // A backslash may be part of a name here: the file of that name is what was meant.
        struct stat info;
        // stat's reason, read before PathExists makes calls of its own.
        const int error = stat(path.c_str(), &info) != 0 ? errno : 0;
        if (error != 0 && !PathExists(path)) {
            PrintError("cannot open '" + path + "': " + strerror(error));
            return ExitCode::IoError;
        }
        path = AbsolutePath(path);
    }
    for (const std::string& path : paths) {
        if (ParentOf(path) != ParentOf(paths.front())) {
            PrintError("The paths to pack together must lie in one folder: '" + path +
                       "' is not in '" + ParentOf(paths.front()) + "'.");
            return ExitCode::Usage;
        }
    }
    return ExitCode::Success;
}

struct Commands {
    CLI::App *create, *add, *list, *extract, *test;
};

// The words CLI11 parses, in `words`: help words become --help, a lone archive becomes a
// listing. A status when the run ends here (the version, an unknown word, slash switches).
std::optional<int> ShapeWords(int argc, char** argv, std::vector<std::string>& words) {
    if (argc < 2)
        return RunSwitches(argc, argv);  // "Nothing to do", as the Windows program without work
    const std::string first = argv[1];
    if (first == "-V" || first == "version") {
        printf("%s\n", VersionText().c_str());
        return Finish(ExitCode::Success);
    }
    if (first == "help" || IsHelpSwitch(first)) {
        words = {argv[0], "--help"};
        if (argc >= 3 && strcmp(argv[2], "help") != 0) {
            if (!IsCommandWord(argv[2])) {
                fputs(DisplayText(UnknownCommandText(argv[2])).c_str(), stderr);
                return Finish(ExitCode::Usage);
            }
            words = {argv[0], argv[2], "--help"};
        }
    } else if (IsSwitchWord(first.c_str())) {
        return RunSwitches(argc, argv);
    } else if (first[0] != '-' && !IsCommandWord(first)) {
        // "tessellock ARCHIVE [list's options]" lists it, by any path; what it is, list says.
        if (!NativePathExists(first)) {
            fputs(DisplayText(UnknownCommandText(first)).c_str(), stderr);
            return Finish(ExitCode::Usage);
        }
        words.insert(words.begin() + 1, "list");
    }
    return std::nullopt;
}

// The program's own texts and the options every command takes.
void DescribeProgram(CLI::App& app, CommandLineValues& values) {
    UseHelpLayout(app);  // before the commands, which take it over
    app.set_version_flag("-V,--version", VersionText());
    app.require_subcommand(1, 1);
    app.fallthrough();
    app.footer(ProgramNotes());

    app.add_flag("-q,--quiet", values.quiet, "show errors and warnings only");
    app.add_option("--threads", values.threads, "worker threads, 0 for one per core (the default)")
        ->check(CLI::Range(0, 1024))
        ->option_text("N");
    app.add_option("--codepage", values.codePage,
                   "Windows code page of the archive's names, written where it spells them and "
                   "every name read in it: 1252 (the default, Western), 1250, 1251, 1253, ... "
                   "or utf-8")
        ->option_text("PAGE");
    auto* fileOption = app.add_option("--password-file", values.passwordFile,
                                      "read the password from this file (- for standard input)");
    fileOption->option_text("FILE");
    app.add_option("--password-fd", values.passwordFd,
                   "read the password from this open descriptor")
        ->check(CLI::NonNegativeNumber)
        ->option_text("N")
        ->excludes(fileOption);
}

CLI::App* AddCreateCommand(CLI::App& app, CommandLineValues& values) {
    CLI::App* create = app.add_subcommand("create", "pack files and folders into a new archive");
    create->add_option("ARCHIVE", values.archive, "the archive to write")->required();
    create->add_option("PATH", values.paths, "files or folders (several must lie in one folder)")
        ->required();
    create->add_flag("--overwrite", values.overwrite, "replace an existing archive without asking");
    create->add_flag("-v,--verbose", values.verbose, "name each file as it is packed");
    create->add_flag("--follow-links", values.followLinks,
                     "pack what links to folders lead to (each folder once) instead of leaving "
                     "them with a note");
    AddNewArchiveOptions(create, values.newFlags);
    return create;
}

CLI::App* AddAddCommand(CLI::App& app, CommandLineValues& values) {
    CLI::App* add = app.add_subcommand("add", "add files and folders to an archive");
    add->add_option("ARCHIVE", values.archive, "the archive (created when missing)")->required();
    add->add_option("PATH", values.paths, "files or folders (all in one folder)")->required();
    add->add_flag("--follow-links", values.followLinks,
                  "pack what links to folders lead to (each folder once)");
    add->add_flag("-v,--verbose", values.verbose, "name each file as it is packed");
    AddNewArchiveOptions(add, values.newFlags);
    return add;
}

CLI::App* AddListCommand(CLI::App& app, CommandLineValues& values) {
    CLI::App* list = app.add_subcommand("list", "list an archive's files");
    list->add_option("ARCHIVE", values.archive, "the archive")->required();
    auto* jsonFlag =
        list->add_flag("--json", values.json, "print the listing as JSON (schema in README)");
    list->add_flag("-l,--long", values.longListing, "the ten columns of the Windows program's list")
        ->excludes(jsonFlag);
    return list;
}

CLI::App* AddExtractCommand(CLI::App& app, CommandLineValues& values) {
    CLI::App* extract = app.add_subcommand("extract", "restore files from an archive");
    extract->add_option("ARCHIVE", values.archive, "the archive")->required();
    extract->add_option("NAME", values.paths, "only these stored files or folders");
    auto* outputOption = extract->add_option("-o,-C,--output", values.outputFolder,
                                             "folder to restore into (default: here)");
    outputOption->option_text("DIR");
    extract
        ->add_flag("-c,--stdout", values.toStdout,
                   "write the files' bytes to standard output, nothing else there")
        ->excludes(outputOption);
    auto* overwriteFlag =
        extract->add_flag("--overwrite", values.overwrite, "replace existing files without asking");
    extract->add_flag("--skip-existing", values.skipExisting, "keep existing files without asking")
        ->excludes(overwriteFlag);
    extract->add_flag("--private", values.privateModes, "new files 0600, folders 0700");
    extract->add_flag("-v,--verbose", values.verbose, "name each file extracted or kept");
    return extract;
}

Commands AddCommands(CLI::App& app, CommandLineValues& values) {
    Commands commands;
    commands.create = AddCreateCommand(app, values);
    commands.add = AddAddCommand(app, values);
    commands.list = AddListCommand(app, values);
    commands.extract = AddExtractCommand(app, values);
    commands.test = app.add_subcommand("test", "decode every file and check every CRC");
    commands.test->add_option("ARCHIVE", values.archive, "the archive")->required();
    commands.test->add_flag("-v,--verbose", values.verbose, "name each file as it is tested");
    // A command's help shows its own options; the long text is the program's.
    for (CLI::App* command :
         {commands.create, commands.add, commands.list, commands.extract, commands.test})
        command->footer(
            "Options of every command: -q, --threads N, --password-file FILE (- for standard\n"
            "input), --password-fd N. More in 'tessellock --help' and tessellock(1).");
    return commands;
}

// The option of `command` (or of the program, whose options every command takes) that `word`
// names: "--level", "--level=3", "-o", "-oDIR"; null when there is none.
const CLI::Option* OptionNamed(const CLI::App& app, const CLI::App* command,
                               const std::string& word) {
    const std::string name =
        word.compare(0, 2, "--") == 0 ? word.substr(0, word.find('=')) : word.substr(0, 2);
    if (command) {
        if (const CLI::Option* option = command->get_option_no_throw(name))
            return option;
    }
    return app.get_option_no_throw(name);
}

std::vector<std::string> LongOptionNames(const CLI::App& app, const CLI::App* command) {
    std::vector<std::string> names;
    for (const CLI::App* owner : {command, &app}) {
        if (!owner)
            continue;
        for (const CLI::Option* option : owner->get_options()) {
            for (const std::string& name : option->get_lnames())
                names.push_back("--" + name);
        }
    }
    return names;
}

// "tessellock: unknown option '--levle' (did you mean '--level'?)" and the way on.
std::string UnknownOptionLines(const CLI::App& app, const CLI::App* command,
                               const std::string& name) {
    std::string text = "tessellock: unknown option '" + name + "'";
    if (name.compare(0, 2, "--") == 0) {
        const std::string nearest = NearestWord(name, LongOptionNames(app, command));
        if (!nearest.empty())
            text += " (did you mean '" + nearest + "'?)";
    }
    text += "\n";
    if (command)
        return text + "Try 'tessellock help " + command->get_name() + "'.\n";
    return text + CommandListText() + "Run 'tessellock help COMMAND' for a command's options.\n";
}

// The first word that is no option of its command (or of the program before a command), as
// "tessellock: unknown option '--levle' (did you mean '--level'?)" and the way on; empty when
// every option is known. Values of options that take one are passed over; "--" ends options.
// One option word read as the parser reads it: the name of a part that is no option ("" when
// every part is one), and whether its value is the next word. A single-dash word is a group of
// flags that may end with an option and its value ("-qv", "-qoDIR"), so each of its letters must
// be a short option: otherwise the parser would read the rest of the word as another word.
struct OptionWord {
    std::string unknown;
    bool valueFollows = false;
};

OptionWord ReadOptionWord(const CLI::App& app, const CLI::App* command, const std::string& word) {
    if (word.compare(0, 2, "--") == 0) {
        const CLI::Option* option = OptionNamed(app, command, word);
        if (!option)
            return {word.substr(0, word.find('=')), false};
        return {"", option->get_expected_min() > 0 && word.find('=') == std::string::npos};
    }
    for (size_t i = 1; i < word.size(); ++i) {
        const std::string name = std::string("-") + word[i];
        const CLI::Option* option = OptionNamed(app, command, name);
        if (!option)  // "-qx" names '-x'; "-q--t" is no option at all
            return {isalnum(static_cast<unsigned char>(word[i])) ? name : word, false};
        if (option->get_expected_min() > 0)
            return {"", i + 1 == word.size()};
    }
    return {};
}

std::string UnknownOptionText(const CLI::App& app, const std::vector<std::string>& words) {
    const CLI::App* command = nullptr;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--")
            break;
        if (word.size() < 2 || word[0] != '-') {
            if (!command) {
                const auto named = app.get_subcommands(
                    [&](const CLI::App* sub) { return sub->get_name() == word; });
                command = named.empty() ? nullptr : named.front();
            }
            continue;
        }
        if (word == "--help" || word == "-h")
            continue;
        const OptionWord read = ReadOptionWord(app, command, word);
        if (!read.unknown.empty())
            return UnknownOptionLines(app, command, read.unknown);
        // A value follows in the next word unless it is joined ("--level=3", "-oDIR").
        if (read.valueFollows)
            ++i;
    }
    return std::string();
}

// A usage error in the program's words: what is wrong and where to read more.
std::string UsageErrorText(const CLI::App& app, const CLI::ParseError& error) {
    const std::vector<CLI::App*> parsed = app.get_subcommands();
    if (parsed.empty())
        return "tessellock: no command given\n" + CommandListText() +
               "Run 'tessellock help COMMAND' for a command's options.\n";
    std::string what = error.what();
    // "The following argument..." reads on after the name; "PATH is required" keeps its case.
    if (what.size() > 1 && islower(static_cast<unsigned char>(what[1])))
        what[0] = char(tolower(static_cast<unsigned char>(what[0])));
    return "tessellock: " + what + "\nTry 'tessellock help " + parsed.front()->get_name() + "'.\n";
}

Command ParsedCommand(const Commands& commands) {
    if (commands.create->parsed())
        return Command::Create;
    if (commands.add->parsed())
        return Command::Add;
    if (commands.list->parsed())
        return Command::List;
    return commands.extract->parsed() ? Command::Extract : Command::Test;
}

// The process-wide values the options of every command set; false (with a message) on a
// code page or a password that cannot be used.
bool SettleProcessValues(const CommandLineValues& values) {
    WorkerThreads = values.threads;
    if (uint32_t(values.threads) > HelpfulWorkerThreads()) {
        WorkerThreads = int32_t(HelpfulWorkerThreads());
        PrintError("--threads " + std::to_string(values.threads) +
                   " is more than can help here (4 for each processor this process may use); "
                   "using " +
                   std::to_string(WorkerThreads));
    }
    FollowLinks = values.followLinks;
    if (!values.codePage.empty() && !SetArchiveCodePage(values.codePage)) {
        PrintError("The code page '" + values.codePage + "' is not known on this system.");
        return false;
    }
    return TakeGivenPassword(values.passwordFile, values.passwordFd);
}

ConsoleOptions OptionsOf(const CommandLineValues& values, Command command) {
    ConsoleOptions options;
    options.style = StyleFor(values.quiet);
    options.listing = values.json          ? ListingStyle::Json
                      : values.longListing ? ListingStyle::Long
                                           : ListingStyle::Table;
    if (command == Command::List)
        options.style = ProgressStyle::Quiet;  // the rows are the progress
    options.presetChoice = true;
    options.choice = ChoiceOf(values.newFlags);
    options.replaceArchive = values.overwrite;
    options.verbose = values.verbose;
    options.errorsOnly = values.quiet;
    options.toStdout = values.toStdout;
    options.overwrite = values.overwrite      ? OverwritePolicy::Replace
                        : values.skipExisting ? OverwritePolicy::Skip
                                              : OverwritePolicy::Ask;
    return options;
}

// The folder extract restores into (-o, or here), created when missing, into ExtractFolder.
// `made` gets the folders it creates, the outermost first.
ExitCode SettleExtractFolder(const std::string& outputFolder, std::vector<std::string>& made) {
    std::string folder = outputFolder.empty() ? "." : outputFolder;
    if (folder.back() != '/')
        folder += '/';
    if (folder.size() >= sizeof ExtractFolder) {  // with its separator
        PrintError("The extraction folder is longer than " +
                   std::to_string(sizeof ExtractFolder - 2) + " characters.");
        return ExitCode::Usage;
    }
    for (std::string path = folder.substr(0, folder.size() - 1);
         !path.empty() && !NativePathExists(path);) {
        made.insert(made.begin(), path);
        const size_t cut = path.rfind('/');
        path = cut == std::string::npos ? std::string() : path.substr(0, cut);
    }
    CreateFolderPath(folder.c_str());
    if (!IsDirectory(folder.c_str())) {
        PrintError("The folder '" + outputFolder + "' cannot be created.");
        return ExitCode::IoError;
    }
    StoreValue(ExtractFolder, sizeof ExtractFolder, folder, "extraction folder");
    return ExitCode::Success;
}

// Another process writing the archive is said so, and the run ends (exit 5): its lock would
// refuse every job here with a word only about opening the file.
bool RefusedWhileWritten(const std::string& archive) {
    long pid = 0;
    if (!HeldByAnotherWriter(archive, pid))
        return false;
    PrintError(BeingWrittenText(archive, pid));
    return true;
}

// list, extract and test: the jobs that read the archive.
int RunReading(const CommandLineValues& values, Command command, ConsoleOptions& options) {
    if (RefusedWhileWritten(values.archive))
        return Finish(ExitCode::IoError);
    if (const std::optional<ExitCode> refused = ArchiveRefusal(values.archive))
        return Finish(*refused);
    CommandRequest request;
    request.Source = values.archive;
    if (command == Command::List) {
        request.Job = RequestJob::ListArchive;
    } else {
        request.Job = RequestJob::ExtractArchive;
        options.testOnly = command == Command::Test;
        options.names = values.paths;
        if (values.toStdout && values.paths.empty()) {
            options.names = {"*"};  // every file, one after the other
            options.everyFile = true;
        }
        OverwriteExisting = values.overwrite;
    }
    // The archive keeps no modes: new files and folders get the umask's, or with --private none
    // for the group and others. A replaced file keeps its own mode either way.
    if (values.privateModes)
        umask(umask(0) | 077);
    std::vector<std::string> made;
    if (command == Command::Extract) {
        if (const ExitCode refused = SettleExtractFolder(values.outputFolder, made);
            refused != ExitCode::Success)
            return Finish(refused);
    }
    ConsoleFrontEnd frontEnd(options);
    LaunchRequest(request, frontEnd);
    const ExitCode status = frontEnd.Status();
    // A run that failed (a wrong password) leaves no empty folder it made; one that holds a file
    // is no longer empty and stays.
    if (status != ExitCode::Success) {
        for (auto folder = made.rbegin(); folder != made.rend(); ++folder)
            rmdir(folder->c_str());
    }
    return Finish(status);
}

// Several items, or items added: what a drop on the main window does.
int AddItems(ConsoleFrontEnd& frontEnd, const CommandLineValues& values, bool creating) {
    const bool exists = FileAccess(values.archive.c_str(), 0);
    RunState = AddFiles;
    if (creating || !exists) {
        if (!frontEnd.RunEncryptOptionsDialog())
            return Finish(frontEnd.Status());
    } else if (const std::optional<ExitCode> refused = ArchiveRefusal(values.archive)) {
        return Finish(*refused);
    } else if (!frontEnd.RunPasswordDialog() ||
               (values.newFlags.cipherGiven &&
                !frontEnd.KeepsArchiveCipher(
                    values.archive, kAlgorithmEntries[ChoiceOf(values.newFlags).algorithm].id))) {
        return Finish(frontEnd.Status());
    } else {
        // The archive's cipher and options stay; the level is that of the blocks added.
        const NewArchiveChoice choice = ChoiceOf(values.newFlags);
        if (choice.level > 0)
            CompressLevel = choice.level - 1;
    }
    // create writes a new archive that replaces a confirmed old one only once complete; a
    // failed or cancelled one leaves the old archive as it was.
    frontEnd.RunAddFiles(values.paths, creating);
    JobThread.Join();
    return Finish(frontEnd.Status());
}

// create and add: the jobs that write an archive.
int RunPacking(CommandLineValues& values, bool creating, const ConsoleOptions& options) {
    // create would replace the link and add would write through it: neither is what was asked.
    if (IsSymbolicLink(values.archive)) {
        PrintError("'" + values.archive + "' is a symbolic link; name the archive it leads to");
        return Finish(ExitCode::Usage);
    }
    if (RefusedWhileWritten(values.archive))
        return Finish(ExitCode::IoError);
    if (const ExitCode refused = PreparePaths(values.paths); refused != ExitCode::Success)
        return Finish(refused);
    if (!StoreValue(TargetArchivePath, sizeof TargetArchivePath, values.archive, "archive path"))
        return Finish(ExitCode::Usage);
    ConsoleFrontEnd frontEnd(options);
    // A name the format cannot hold is left out with its message on the way below.
    if (!creating || values.paths.size() != 1 || BackslashInOwnName(values.paths[0]))
        return AddItems(frontEnd, values, creating);
    // One folder or one file: the jobs of the /Encrypt switch.
    const std::string& path = values.paths[0];
    const bool folder = IsDirectory(path.c_str());
    CommandRequest request;
    request.Job = folder ? RequestJob::PackFolder : RequestJob::PackFile;
    request.Source = folder ? path + "/" : path;
    frontEnd.SetJobSource(request.Source);
    LaunchRequest(request, frontEnd);
    return Finish(frontEnd.Status());
}

}  // namespace

void MarkLiteralWords(std::vector<std::string>& words) {
    for (size_t i = 1; i < words.size(); ++i) {
        std::string& word = words[i];
        if (!word.empty() && (word[0] == '[' || word[0] == kLiteralMark))
            word.insert(word.begin(), kLiteralMark);
    }
}

void UnmarkLiteral(std::string& text) {
    if (!text.empty() && text[0] == kLiteralMark)
        text.erase(0, 1);
}

ParsedWords ParseCommandWords(std::vector<std::string> words) {
    ParsedWords result;
    CLI::App app("Tessellock: password-protected file archives (.tlk).", "tessellock");
    CommandLineValues& values = result.values;
    DescribeProgram(app, values);
    const Commands commands = AddCommands(app, values);
    result.err = UnknownOptionText(app, words);
    if (!result.err.empty())
        return result;
    MarkLiteralWords(words);
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    try {
        app.parse(int(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& error) {
        std::ostringstream out, err;
        // Help and the version as the parser shows them; an error in the program's words.
        result.helpShown = app.exit(error, out, err) == 0;
        result.out = out.str();
        result.err = result.helpShown ? err.str() : UsageErrorText(app, error);
        // A word quoted in a message is shown as it was given.
        for (std::string* text : {&result.out, &result.err}) {
            text->erase(std::remove(text->begin(), text->end(), kLiteralMark), text->end());
        }
        return result;
    }
    for (std::string* text : {&values.archive, &values.outputFolder, &values.passwordFile,
                              &values.codePage, &values.newFlags.cipher, &values.newFlags.level})
        UnmarkLiteral(*text);
    for (std::string& path : values.paths)
        UnmarkLiteral(path);
    values.newFlags.cipherGiven =
        commands.create->count("--cipher") > 0 || commands.add->count("--cipher") > 0;
    result.parsed = true;
    result.command = ParsedCommand(commands);
    return result;
}

int RunConsole(int argc, char** argv) {
    // Passwords come from the command line, files, descriptors and the terminal: no core dump
    // or tracer of the same user may read them.
    ProtectPasswordMemory();
    InitializeApp();
    // The pauses keep the Windows dialogs' last texts readable; a terminal keeps its lines.
    JobPausesSkipped = true;
    // A file or folder that cannot be read is named and left out; the rest is packed (exit 1).
    SkipUnreadableSources = true;
    // Packing starts with the first file found, and a million files need no list of a million.
    WalkWhilePacking = true;

    std::vector<std::string> words(argv, argv + argc);
    if (const std::optional<int> status = ShapeWords(argc, argv, words))
        return *status;

    ParsedWords parsed = ParseCommandWords(std::move(words));
    if (!parsed.parsed) {
        WriteStandardOutput(parsed.out.data(), parsed.out.size());
        fputs(DisplayText(parsed.err).c_str(), stderr);
        return Finish(parsed.helpShown ? ExitCode::Success : ExitCode::Usage);
    }
    CommandLineValues& values = parsed.values;
    const Command command = parsed.command;

    if (!SettleProcessValues(values))
        return Finish(ExitCode::Usage);
    ConsoleOptions options = OptionsOf(values, command);
    if (!StoreValue(OpenArchivePath, sizeof OpenArchivePath, values.archive, "archive path"))
        return Finish(ExitCode::Usage);
    if (command == Command::Create || command == Command::Add)
        return RunPacking(values, command == Command::Create, options);
    return RunReading(values, command, options);
}
