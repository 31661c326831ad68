// The program in daily Unix use: quiet in scripts, names with -v, summaries on a terminal, an
// archive by any path, long extraction folders, option errors in the program's own words.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "process_runner.h"
#include "scratch_dir.h"
#include "test_data.h"

namespace {

// Options puts this entry first in the environment and OptionsWithoutPassword removes the first
// one, so the two rely on its place in the list.
const std::string kPasswordEnv = "TESSELLOCK_PASSWORD=secret-pass";

// Runs the program with the scratch folder as its folder, so a relative name such as x.tlk in the
// arguments and the same name given to dir_ mean one file. Run is for the cases without a
// terminal; tests that need one hand the same options to a PtySession.
class UnixUseTest : public ::testing::Test {
  protected:
    RunOptions Options() const {
        RunOptions options;
        options.folder = dir_.path();
        // The password has to stay the first entry, as OptionsWithoutPassword erases by position.
        // The settings path lies in the scratch folder, so one test's settings do not reach
        // another.
        options.env = {kPasswordEnv, "TESSELLOCK_SETTINGS=" + (dir_ / "settings.ini")};
        return options;
    }
    RunResult Run(const std::vector<std::string>& args) const {
        return RunTessellock(args, Options());
    }
    // Without a password given: one would be asked for on the terminal.
    RunOptions OptionsWithoutPassword() const {
        RunOptions options = Options();
        // Takes out the password and leaves the settings path. A new entry put before the password
        // in Options would be erased here instead.
        options.env.erase(options.env.begin());
        return options;
    }

    // GoogleTest builds a new fixture for each test, so names such as x.tlk and out can be used
    // again from test to test without meeting older files.
    ScratchDir dir_;
};

// Counts line ends, not lines: text after the last newline adds nothing, so "a\nb" gives 1.
size_t Lines(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(UnixUseTest, SilentOnSuccessWithoutATerminalAndOneNamePerFileWithVerbose) {
    // The last digit of the number picks the folder: file 317 lands in d7 and file 123 in d3,
    // which the checks below count on.
    for (int i = 0; i < 1000; ++i)
        dir_.Write("tree/d" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".txt",
                   "file " + std::to_string(i) + "\n");
    for (int i = 0; i < 1000; ++i)
        dir_.Write("more/g" + std::to_string(i) + ".txt", std::to_string(i));
    const struct {
        std::vector<std::string> args;
    } runs[] = {
        {{"create", "t.tlk", "tree"}},
        {{"add", "t.tlk", "more"}},
        {{"extract", "t.tlk", "-o", "out"}},
        {{"test", "t.tlk"}},
    };
    // The order of the runs matters: add, extract and test work on the t.tlk that create wrote,
    // and extract has to follow add for out/more to exist.
    for (const auto& run : runs) {
        RunResult quiet = Run(run.args);
        EXPECT_EQ(quiet.code, 0) << run.args[0] << quiet.err;
        EXPECT_EQ(quiet.err, "") << run.args[0];
        EXPECT_EQ(quiet.out, "") << run.args[0];
    }
    EXPECT_EQ(dir_.Read("out/tree/d7/f317.txt"), dir_.Read("tree/d7/f317.txt"));
    EXPECT_EQ(dir_.Read("out/more/g999.txt"), dir_.Read("more/g999.txt"));

    const struct {
        std::vector<std::string> args;
        // The exact number of lines on standard error. Create and add name their own 1000 files;
        // extract and test go through the whole archive, 1000 + 1000.
        size_t names;
        std::string oneName;  // a line the names hold
    } verbose[] = {
        {{"create", "-v", "v.tlk", "tree"}, 1000, "\ntree/d3/f123.txt\n"},
        {{"add", "-v", "v.tlk", "more"}, 1000, "\nmore/g5.txt\n"},
        {{"extract", "-v", "v.tlk", "-o", "vout"}, 2000, "\nmore/g5.txt\n"},
        {{"test", "-v", "v.tlk"}, 2000, "\ntree/d3/f123.txt\n"},
    };
    for (const auto& run : verbose) {
        RunResult named = Run(run.args);
        EXPECT_EQ(named.code, 0) << run.args[0] << named.err;
        EXPECT_EQ(Lines(named.err), run.names) << run.args[0] << named.err.substr(0, 500);
        // The newline put in front lets the first line match too, since oneName begins with one.
        // With a line end on both sides, more/g5.txt cannot be found inside more/g55.txt.
        EXPECT_NE(("\n" + named.err).find(run.oneName), std::string::npos)
            << run.args[0] << named.err.substr(0, 500);
    }
}

TEST_F(UnixUseTest, QuietKeepsErrorsAndWarningsButNoNotes) {
    dir_.Write("data/a.txt", "alpha");
    // The link points at the folder that holds it, so a walk that followed it would come back to
    // data again and again.
    std::filesystem::create_directory_symlink(dir_ / "data", dir_ / "data/up");
    // The link is left with a note; -q drops the note, the archive is written the same.
    RunResult noted = Run({"create", "n.tlk", "data"});
    EXPECT_EQ(noted.code, 0) << noted.err;
    EXPECT_NE(noted.err.find("links to folders are not packed"), std::string::npos) << noted.err;
    EXPECT_EQ(Lines(noted.err), 1u) << noted.err;
    RunResult quiet = Run({"-q", "create", "q.tlk", "data"});
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.err, "");
    // Errors stay.
    RunResult missing = Run({"-q", "extract", "q.tlk", "nothing"});
    // Status 1 also shows that q.tlk was written and could be read: an archive that cannot be
    // opened gives 5, and a file that is no archive gives 3, in the tests further down.
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("nothing"), std::string::npos);
}

TEST_F(UnixUseTest, ATerminalShowsTheSummaryLine) {
    dir_.Write("data/a.txt", "alpha\n");
    // Together with the 6 bytes of a.txt this makes 100006 bytes, shown as 100 kB: a kB is 1000
    // bytes here, as units of 1024 would give about 98.
    dir_.Write("data/b.txt", std::string(100000, 'b'));
    dir_.Write("tiny/t.txt", "t");
    const struct {
        std::vector<std::string> args;
        std::string summary;
    } runs[] = {
        {{"create", "x.tlk", "data"}, "Packed 2 files, 100 kB into "},
        {{"test", "x.tlk"}, "Tested 2 files from "},
        {{"extract", "x.tlk", "-o", "out"}, "Extracted 2 files from "},
        // Nothing to do reads as such, and an archive larger than its files says it grew.
        {{"extract", "--skip-existing", "x.tlk", "-o", "out"}, "Extracted no files in "},
        {{"create", "t.tlk", "tiny"}, "Packed 1 file, 1 byte into "},
    };
    // The runs build on one another: the extract with --skip-existing finds both files left in out
    // by the run before it, and so has nothing to write.
    for (const auto& run : runs) {
        // The summary is for a terminal, so these runs go through a pseudo-terminal. Through Run
        // the same commands would print nothing, as the first test checks.
        PtySession session(run.args, Options());
        EXPECT_EQ(session.Finish(), 0) << session.Output();
        EXPECT_NE(session.Output().find(run.summary), std::string::npos) << session.Output();
        for (const char* state : {"Please wait", "Searching:", "Starting process", "Done."})
            EXPECT_EQ(session.Output().find(state), std::string::npos) << session.Output();
    }
    PtySession tiny({"add", "t.tlk", "data/a.txt"}, Options());
    EXPECT_EQ(tiny.Finish(), 0);
    EXPECT_NE(tiny.Output().find("Added 1 file, 6 bytes in "), std::string::npos) << tiny.Output();
    PtySession grew({"create", "g.tlk", "tiny"}, Options());
    EXPECT_EQ(grew.Finish(), 0);
    EXPECT_NE(grew.Output().find(" (grew) in "), std::string::npos) << grew.Output();
    // A one-byte file makes the growth very large as a percentage. No figure ending in 00%, such
    // as 100%, may stand beside the word.
    EXPECT_EQ(grew.Output().find("00%"), std::string::npos) << grew.Output();
}

TEST_F(UnixUseTest, AnArchiveByAnyPathListsAndLongFoldersExtract) {
    dir_.Write("data/x106", "x106\n");  // CRC-32 0ab55e2c: a leading zero
    ASSERT_EQ(Run({"create", "x.tlk", "data"}).code, 0);
    // A path with no command before it lists the archive.
    RunResult absolute = Run({dir_ / "x.tlk"});
    EXPECT_EQ(absolute.code, 0) << absolute.err;
    // The space before the checksum and its eight digits are matched together: printed without
    // padding it would read ab55e2c and not be found.
    EXPECT_NE(absolute.out.find(" 0ab55e2c data/x106\n"), std::string::npos) << absolute.out;
    RunResult longer = Run({"list", "-l", dir_ / "x.tlk"});
    EXPECT_NE(longer.out.find("  0ab55e2c  "), std::string::npos) << longer.out;

    // 300 characters, each part within the 255 bytes a name may have.
    std::string folder = dir_.path() + std::string(200, 'f') + "/";
    // Fills up to 300 whatever the length of the scratch path: with a path of 20 characters, 20 +
    // 200 + 1 leaves 79. The subtraction is unsigned, so the scratch path has to stay under 100
    // characters.
    folder += std::string(300 - folder.size(), 'g');
    ASSERT_EQ(folder.size(), 300u);
    RunResult extracted = Run({"extract", "x.tlk", "-o", folder});
    EXPECT_EQ(extracted.code, 0) << extracted.err;
    // Read takes a name relative to the scratch folder, so the scratch path is cut off the front
    // again. This works because path() ends in a slash.
    EXPECT_EQ(dir_.Read(folder.substr(dir_.path().size()) + "/data/x106"), dir_.Read("data/x106"));
}

TEST_F(UnixUseTest, OptionErrorsSayWhatIsWrongAndWhereToLook) {
    dir_.Write("data/a.txt", "alpha");
    ASSERT_EQ(Run({"create", "x.tlk", "data"}).code, 0);
    const struct {
        std::vector<std::string> args;
        std::string first, second;  // the first lines of standard error
    } cases[] = {
        {{"create", "--levle", "3", "y.tlk", "data"},
         "tessellock: unknown option '--levle' (did you mean '--level'?)",
         "Try 'tessellock help create'."},
        {{"extract", "x.tlk", "--overwirte"},
         "tessellock: unknown option '--overwirte' (did you mean '--overwrite'?)",
         "Try 'tessellock help extract'."},
        {{"list", "-o", "out", "x.tlk"},
         "tessellock: unknown option '-o'",
         "Try 'tessellock help list'."},
        {{"-x"}, "tessellock: unknown option '-x'", "Commands:"},
        {{"help", "nosuch"}, "tessellock: unknown command 'nosuch'", "Commands:"},
        {{"crate", "y.tlk", "data"},
         "tessellock: unknown command 'crate' (did you mean 'create'?)",
         "Commands:"},
        {{"-q"}, "tessellock: no command given", "Commands:"},
        // A group of flags is read letter by letter: no rest of it becomes another word.
        {{"test", "-q--t"}, "tessellock: unknown option '-q--t'", "Try 'tessellock help test'."},
        {{"create", "y.tlk"}, "tessellock: PATH is required", "Try 'tessellock help create'."},
    };
    for (const auto& c : cases) {
        RunResult r = Run(c.args);
        EXPECT_EQ(r.code, 2) << c.args[0] << "\n" << r.err;
        // rfind with position 0 can match at the very start and nowhere else, so this asks whether
        // the error begins with the two lines. More text, such as the list of commands, may follow
        // them.
        EXPECT_EQ(r.err.rfind(c.first + "\n" + c.second + "\n", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Several cases name y.tlk as the archive to create. Each is refused for its arguments, before
    // any output file is made.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "y.tlk"));
}

TEST_F(UnixUseTest, LevelsByNameAndByTheNumbersOfCompressLevel) {
    dir_.Write("data/t.txt", TextBytes(300000, 3));
    // Each name and its number make the same archive; none stores without compression.
    const char* names[] = {"none", "very-low", "low", "moderate", "high", "very-high"};
    // The index is also the level's number, so the order of names is part of the test: very-low
    // has to be 1 and very-high 5.
    for (int i = 0; i < 6; ++i) {
        const std::string byName = std::string("n") + names[i] + ".tlk";
        std::string byNumber = "n";  // appended: GCC 12 warns on "n" + a temporary
        byNumber += std::to_string(i) + ".tlk";
        ASSERT_EQ(Run({"create", "--level", names[i], byName, "data"}).code, 0) << names[i];
        ASSERT_EQ(Run({"create", "--level", std::to_string(i), byNumber, "data"}).code, 0);
        // The JSON listings are compared, not the bytes of the two archives.
        const std::string listedName = Run({"list", "--json", byName}).out;
        EXPECT_EQ(Run({"list", "--json", byNumber}).out, listedName) << names[i];
        // The two sides have to agree: for none, at index 0, the listing must hold
        // "compress":false, and for the other five levels it must not.
        EXPECT_EQ(listedName.find("\"compress\":false") != std::string::npos, i == 0) << listedName;
    }
    // The default is Very Low.
    ASSERT_EQ(Run({"create", "d.tlk", "data"}).code, 0);
    // Relies on nvery-low.tlk, written by the loop above from the same data.
    EXPECT_EQ(dir_.Read("d.tlk").size(), dir_.Read("nvery-low.tlk").size());
    // One past the last level. The message is matched up to the second name, so the rest of the
    // list is left open.
    RunResult old = Run({"create", "--level", "6", "o.tlk", "data"});
    EXPECT_EQ(old.code, 2);
    EXPECT_EQ(old.err.rfind("tessellock: --level: 6 not in {none,very-low,", 0), 0u) << old.err;
}

// The first line of a terminal's output, without its line end.
std::string FirstLine(const std::string& output) {
    // A terminal ends its lines with \r\n and a pipe with \n; cutting at whichever comes first
    // serves both. Output without a line end is returned whole.
    return output.substr(0, output.find_first_of("\r\n"));
}

TEST_F(UnixUseTest, ErrorsSayWhyOnceAndNoPasswordIsAskedForWhatIsNoArchive) {
    dir_.Write("data/a.txt", "alpha");
    dir_.Write("notes.txt", "these are notes, not an archive\n");
    dir_.Write("empty.tlk", "");
    dir_.Write("locked.tlk", "");
    std::filesystem::create_directory(dir_ / "sub");
    ASSERT_EQ(Run({"create", "x.tlk", "data"}).code, 0);
    ASSERT_EQ(chmod((dir_ / "locked.tlk").c_str(), 0), 0);
    // Root reads a file whatever its mode: run as root, the program reads it as nobody (in the
    // folder opened to it).
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    }

    const struct {
        std::vector<std::string> args;
        std::string first;
        int code;
    } cases[] = {
        {{"list", "none.tlk"}, "tessellock: cannot open 'none.tlk': No such file or directory", 5},
        {{"test", "./sub/../none.tlk"},
         "tessellock: cannot open './sub/../none.tlk': No such file or directory",
         5},
        {{"list", "sub"}, "tessellock: 'sub' is a folder, not an archive", 5},
        {{"extract", "sub/"}, "tessellock: 'sub/' is a folder, not an archive", 5},
        {{"test", "notes.txt"}, "tessellock: 'notes.txt' is not a Tessellock archive", 3},
        {{"add", "notes.txt", "data"}, "tessellock: 'notes.txt' is not a Tessellock archive", 3},
        {{"/View", "/Source:notes.txt"}, "tessellock: 'notes.txt' is not a Tessellock archive", 3},
        {{"extract", "empty.tlk"}, "tessellock: 'empty.tlk' is empty, not a Tessellock archive", 3},
        {{"list", "locked.tlk"}, "tessellock: cannot open 'locked.tlk': Permission denied", 5},
    };
    for (const auto& c : cases) {
        // With no password in the environment, a program that asked before looking at the file
        // would show its prompt on the terminal, and the search for "Password" below would find
        // it.
        RunOptions options = OptionsWithoutPassword();
        // The other cases do not depend on permissions and run as the current user, root or not.
        if (c.args.back() == "locked.tlk" && root)
            options.uid = 65534;
        PtySession session(c.args, options);
        // The message reads args[1], so each case in the table needs at least two arguments.
        EXPECT_EQ(session.Finish(), c.code) << c.args[1] << "\n" << session.Output();
        EXPECT_EQ(FirstLine(session.Output()), c.first) << session.Output();
        EXPECT_EQ(session.Output().find("Password"), std::string::npos) << session.Output();
        // Said once.
        EXPECT_EQ(session.Output().find("tessellock:", 1), std::string::npos) << session.Output();
    }

    // A wrong password: one line, nothing of a job that never started.
    for (const char* command : {"test", "extract", "list"}) {
        // The right password is taken out before the wrong one is added, so the environment never
        // holds two entries of that name.
        RunOptions wrong = OptionsWithoutPassword();
        wrong.env.push_back("TESSELLOCK_PASSWORD=not-the-password");
        std::vector<std::string> args = {command, "x.tlk"};
        if (std::string(command) == "extract")
            args.insert(args.end(), {"-o", "out"});
        PtySession session(args, wrong);
        EXPECT_EQ(session.Finish(), 3) << session.Output();
        // The whole output is compared, so a prompt, a progress line or a summary would fail this
        // too. The \r comes from the terminal.
        EXPECT_EQ(session.Output(), "tessellock: wrong password (or not this archive's)\r\n");
    }
    // The extract above was given -o out; a refused password must not leave even an empty folder
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));

    // Usage errors: their first lines and status 2.
    const struct {
        std::vector<std::string> args;
        std::string first;
    } usage[] = {
        {{"list", "--jsno", "x.tlk"},
         "tessellock: unknown option '--jsno' (did you mean '--json'?)"},
        {{"lsit", "x.tlk"}, "tessellock: unknown command 'lsit' (did you mean 'list'?)"},
        {{"help", "nosuch"}, "tessellock: unknown command 'nosuch'"},
    };
    for (const auto& u : usage) {
        RunResult r = Run(u.args);
        EXPECT_EQ(r.code, 2) << u.args[0];
        EXPECT_EQ(FirstLine(r.err), u.first) << r.err;
    }
}

TEST_F(UnixUseTest, PluralsReadRight) {
    dir_.Write("data/a.txt", std::string(3000, 'a'));
    dir_.Write("data/b.txt", std::string(3000, 'b'));
    // Level none stores the 3000 bytes of each file at full length, which is what lets the offsets
    // below be counted from the end of the archive.
    ASSERT_EQ(Run({"create", "--level", "none", "x.tlk", "data"}).code, 0);
    std::vector<uint8_t> bytes = dir_.Read("x.tlk");
    // A flip with a nonzero mask always changes the byte, whatever it was. The offset counts back
    // from the end, into the 3000 bytes of b.txt.
    bytes[bytes.size() - 100] ^= 0x55;  // inside the last file's data
    dir_.Write("one.tlk", bytes);
    RunResult one = Run({"test", "one.tlk"});
    EXPECT_EQ(one.code, 4);
    EXPECT_NE(one.err.find("tessellock: 1 file did not test clean:\n'"), std::string::npos)
        << one.err;
    // The first flip is still in place, so two.tlk has both files damaged. Going back 3200 passes
    // the 3000 bytes of b.txt and leaves 200 for everything else stored after a.txt's data; with
    // other file sizes both offsets have to be worked out again.
    bytes[bytes.size() - 3200] ^= 0x55;  // inside the first file's data too
    dir_.Write("two.tlk", bytes);
    RunResult two = Run({"test", "two.tlk"});
    EXPECT_EQ(two.code, 4);
    EXPECT_NE(two.err.find("tessellock: 2 files did not test clean:\n'"), std::string::npos)
        << two.err;
}

TEST_F(UnixUseTest, AddKeepsTheArchivesCipherAndNotesANameItHoldsAlready) {
    dir_.Write("data/a.txt", "one");
    dir_.Write("data/sub/b.txt", "bee");
    dir_.Write("new/c.txt", "sea");
    ASSERT_EQ(Run({"create", "--cipher", "blowfish", "x.tlk", "data"}).code, 0);
    // Kept to show that the refused add leaves the archive byte for byte as it was.
    const std::vector<uint8_t> before = dir_.Read("x.tlk");
    RunResult other = Run({"add", "--cipher", "rijndael", "x.tlk", "new"});
    EXPECT_EQ(other.code, 2);
    EXPECT_EQ(other.err,
              "tessellock: 'x.tlk' is encrypted with blowfish, and an archive keeps its cipher: "
              "add without --cipher, or with --cipher blowfish\n");
    EXPECT_EQ(dir_.Read("x.tlk"), before);
    EXPECT_EQ(Run({"add", "--cipher", "blowfish", "x.tlk", "new"}).err, "");

    // Each name the archive holds already is said once; both copies are kept.
    dir_.Write("data/a.txt", "two");
    // Both names in data are held already, though a.txt has new contents and b.txt has not: the
    // note goes by name, not by contents.
    RunResult again = Run({"add", "x.tlk", "data"});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.err,
              "tessellock: 'data/a.txt' is already in the archive: both copies are kept; extract "
              "--overwrite keeps the later one\n"
              "tessellock: 'data/sub/b.txt' is already in the archive: both copies are kept; "
              "extract --overwrite keeps the later one\n");
    // -q drops the notes but the files are still added, which the count below includes.
    EXPECT_EQ(Run({"-q", "add", "x.tlk", "data"}).err, "");
    // 2 files from create, 1 from new and 2 from each of the two later adds of data make 7.
    EXPECT_NE(Run({"list", "x.tlk"}).out.find(" 7 files\n"), std::string::npos);
    ASSERT_EQ(Run({"extract", "--overwrite", "x.tlk", "-o", "out"}).code, 0);
    // The archive holds a.txt as "one", then "two" twice; with --overwrite the later copies
    // replace the first.
    EXPECT_EQ(dir_.Read("out/data/a.txt"), std::vector<uint8_t>({'t', 'w', 'o'}));
}

TEST_F(UnixUseTest, NewFilesFollowTheUmaskOrArePrivateAndAReplacedFileKeepsItsMode) {
    // The umask belongs to the whole test process and is inherited by the programs it starts. The
    // initializer sets 022 and keeps the old value, and the destructor puts that back even when an
    // ASSERT leaves the test early.
    struct Umask {
        mode_t old = umask(022);
        ~Umask() { umask(old); }
    } scoped;
    dir_.Write("data/a.txt", "alpha");
    dir_.Write("data/sub/b.txt", "bee");
    // A mode that differs from 0644 and 0600, so a mode carried through the archive would show up
    // in the checks below.
    ASSERT_EQ(chmod((dir_ / "data/a.txt").c_str(), 0640), 0);
    ASSERT_EQ(Run({"create", "x.tlk", "data"}).code, 0);
    // Keeps the permission bits and drops the file type that st_mode also holds. If stat fails,
    // the zeroed struct gives 0, so the comparison fails as well.
    auto mode = [&](const std::string& relative) {
        struct stat info = {};
        EXPECT_EQ(stat((dir_ / relative).c_str(), &info), 0) << relative;
        return info.st_mode & 07777;
    };
    // The archive keeps no modes: 0666 and 0777 less the umask, or none for others.
    ASSERT_EQ(Run({"extract", "x.tlk", "-o", "open"}).code, 0);
    // 0666 without the bits of 022 is 0644 for files; 0777 without them is 0755 for folders.
    EXPECT_EQ(mode("open/data/a.txt"), 0644u);
    EXPECT_EQ(mode("open/data/sub"), 0755u);
    ASSERT_EQ(Run({"extract", "--private", "x.tlk", "-o", "private"}).code, 0);
    EXPECT_EQ(mode("private"), 0700u);
    EXPECT_EQ(mode("private/data/sub"), 0700u);
    EXPECT_EQ(mode("private/data/a.txt"), 0600u);
    EXPECT_EQ(mode("private/data/sub/b.txt"), 0600u);
    // 0604 is neither the 0644 of a plain extract nor the 0600 of --private, so finding it again
    // after the overwrite shows that the replaced file's own mode was kept, even with --private
    // given.
    ASSERT_EQ(chmod((dir_ / "open/data/a.txt").c_str(), 0604), 0);
    ASSERT_EQ(Run({"extract", "--private", "--overwrite", "x.tlk", "-o", "open"}).code, 0);
    EXPECT_EQ(mode("open/data/a.txt"), 0604u);
    EXPECT_EQ(dir_.Read("open/data/a.txt"), dir_.Read("data/a.txt"));
}

}  // namespace
