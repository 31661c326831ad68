#include "platform/fs.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
// windows.h maps this name to its own ReplaceFileA.
#undef ReplaceFile
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/file.h"
#include "scratch_dir.h"

namespace {

// Folds name and kind into one string, so {"sub", true} gives "sub/" and {"sub", false} gives
// "sub". The order of the entries is kept, because callers test it.
std::vector<std::string> Describe(const std::vector<FolderEntry>& entries) {
    std::vector<std::string> out;
    for (const FolderEntry& e : entries)
        out.push_back(e.name + (e.isFolder ? "/" : ""));
    return out;
}

TEST(ListFolder, FilesAndFoldersInByteOrder) {
    ScratchDir dir;
    // "été" as each system spells it: UTF-8, or the ANSI code page (Windows-1252 here).
#ifdef _WIN32
    const std::string ete = "\xE9t\xE9";
#else
    const std::string ete = "\xC3\xA9t\xC3\xA9";
#endif
    // No two names differ in case only: Windows would take them for one.
    for (const std::string& name : std::vector<std::string>{"c.txt", "A.txt", "_x", "b.txt", ete}) {
        dir.Write(name, "x");
    }
    ASSERT_TRUE(CreateFolder(dir / "Z"));
    ASSERT_TRUE(CreateFolder(dir / "a"));
    dir.Write("a/inner.txt", "x");

    std::vector<FolderEntry> entries;
    ASSERT_TRUE(ListFolder(dir.path(), entries));
    std::vector<std::string> listed = Describe(entries);
#ifdef _WIN32
    std::sort(listed.begin(), listed.end());  // Windows keeps the system's own order
#endif
    // Upper case before '_' before lower case before bytes above 0x7F; nothing from below.
    EXPECT_EQ(listed, (std::vector<std::string>{"A.txt", "Z/", "_x", "a/", "b.txt", "c.txt", ete}));
}

#ifndef _WIN32
TEST(ListFolder, LinksCountAsTheirTargetsSpecialFilesNot) {
    ScratchDir dir;
    dir.Write("real/file", "x");
    std::filesystem::create_directory_symlink(dir / "real", dir / "folder-link");
    std::filesystem::create_symlink(dir / "real/file", dir / "file-link");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

    std::vector<FolderEntry> entries;
    ASSERT_TRUE(ListFolder(dir.path(), entries));
    EXPECT_EQ(Describe(entries), (std::vector<std::string>{"file-link", "folder-link/", "real/"}));
    EXPECT_TRUE(PathExists(dir / "dangling")) << "the name is taken";
    EXPECT_FALSE(IsFolder(dir / "dangling"));
    File f;
    EXPECT_FALSE(f.Open(dir / "fifo", FileMode::ReadShared)) << "refused, and without blocking";
}
#endif

// Makes `link` a link to the folder `target`; false where the system cannot make one.
bool MakeFolderLink(const std::string& target, const std::string& link) {
#ifdef _WIN32
    // Needs a privilege or developer mode; Wine 8 reports success and makes none.
    const DWORD flags = SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2;  // unprivileged, in developer mode
    // Systems that don't know the extra flag reject the call, so a second attempt is made without
    // it before giving up.
    if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), flags) &&
        !CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        return false;
    // The return value alone is not enough, so the new name must exist and be a reparse point.
    const DWORD attributes = GetFileAttributesA(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    // The error_code overload turns a failure into a false result instead of an exception.
    std::error_code ec;
    std::filesystem::create_directory_symlink(target, link, ec);
    return !ec;
#endif
}

// What a walk needs to pack each folder once: every folder carries its id, equal to the id the
// folder gives when listed itself, and a link to a folder is told apart and carries its
// target's id.
TEST(ListFolderItems, FoldersCarryTheirIdsAndLinksAreToldApart) {
    ScratchDir dir;
    dir.Write("a/x", "x");
    dir.Write("b/y", "y");
    const bool linked = MakeFolderLink(dir / "a", dir / "link");
    std::vector<WalkEntry> items;
    FolderId self;
    ASSERT_TRUE(ListFolderItems(dir.path(), items, &self));
    EXPECT_NE(self.inode, 0u);
    // Looking items up by name keeps the test independent of the order in which they are listed.
    std::map<std::string, WalkEntry> byName;
    for (const WalkEntry& item : items)
        byName[item.name] = item;
    // These counts come first because operator[] below would quietly insert a default entry for a
    // missing name.
    ASSERT_EQ(byName.count("a"), 1u);
    ASSERT_EQ(byName.count("b"), 1u);
    for (const char* folder : {"a", "b"}) {
        const WalkEntry& item = byName[folder];
        EXPECT_EQ(item.kind, EntryKind::Folder) << folder;
        std::vector<WalkEntry> inside;
        FolderId own;
        ASSERT_TRUE(ListFolderItems(dir / folder, inside, &own)) << folder;
        EXPECT_NE(own.inode, 0u) << folder;
        // FolderId is compared through < alone, so equal means that neither id is less than the
        // other, and different means that one of them is.
        EXPECT_FALSE(own < item.id || item.id < own) << folder;
        EXPECT_TRUE(self < own || own < self) << folder;
    }
    EXPECT_TRUE(byName["a"].id < byName["b"].id || byName["b"].id < byName["a"].id);
    // Skipping only at this point lets the checks on plain folders run even where no link can be
    // made.
    if (!linked)
        GTEST_SKIP() << "no link to a folder can be made here";
    ASSERT_EQ(byName.count("link"), 1u);
    EXPECT_EQ(byName["link"].kind, EntryKind::FolderLink);
    EXPECT_FALSE(byName["link"].id < byName["a"].id || byName["a"].id < byName["link"].id);
}

TEST(ListFolder, EmptyAndMissingFolders) {
    ScratchDir dir;
    // The stale entry proves that a listing replaces the vector's contents instead of adding to
    // them.
    std::vector<FolderEntry> entries{{"stale", false}};
    ASSERT_TRUE(ListFolder(dir.path(), entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(ListFolder(dir / "missing", entries));
}

TEST(FolderPaths, BackslashSeparatesFolders) {
    ScratchDir dir;
    const std::string root = dir.path();  // ends in '/'
    ASSERT_TRUE(CreateFolder(root + "photos"));
    // If the backslash were taken as an ordinary character on POSIX, this would create a single
    // folder with a backslash in its name. The listing further down, which expects
    // photos/2006/a.jpg, rules that out.
    ASSERT_TRUE(CreateFolder(root + "photos\\2006"));
    EXPECT_TRUE(IsFolder(root + "photos\\2006\\"));
    File f;
    ASSERT_TRUE(f.Open(root + "photos\\2006\\a.jpg", FileMode::CreateNewExclusive));
    f.Close();
    EXPECT_EQ(dir.ListFiles(), (std::vector<std::string>{"photos/2006/a.jpg"}));
    EXPECT_TRUE(PathExists(root + "photos\\2006\\a.jpg"));
    // PathExists accepts any kind of entry, whereas IsFolder must refuse a file.
    EXPECT_FALSE(IsFolder(root + "photos\\2006\\a.jpg"));

    std::vector<FolderEntry> entries;
    ASSERT_TRUE(ListFolder(root + "photos\\", entries));
    EXPECT_EQ(Describe(entries), (std::vector<std::string>{"2006/"}));
#ifndef _WIN32
    // Only the separators change; the drive prefix stays as it is.
    EXPECT_EQ(NativePath("C:\\data\\a.txt"), "C:/data/a.txt");
#endif
}

TEST(FolderPaths, CreateRemoveReplace) {
    ScratchDir dir;
    EXPECT_FALSE(CreateFolder(dir / "missing/sub")) << "one level only";
    ASSERT_TRUE(CreateFolder(dir / "sub"));
    EXPECT_FALSE(CreateFolder(dir / "sub")) << "exists already";
    EXPECT_TRUE(PathExists(dir / "sub"));

    dir.Write("sub/target", "old");
    dir.Write("sub/target.tmp", "new data");
    // The target already exists, so the call has to overwrite it and make the source name
    // disappear.
    ASSERT_TRUE(ReplaceFile(dir / "sub/target.tmp", dir / "sub/target"));
    EXPECT_EQ(dir.ListFiles(), (std::vector<std::string>{"sub/target"}));
    // "new data" has 8 bytes and "old" has 3, so the size tells which content survived.
    EXPECT_EQ(dir.Read("sub/target").size(), 8u);

    // Removal is not recursive: the file has to go before the folder can.
    EXPECT_FALSE(RemoveFolder(dir / "sub")) << "not empty";
    EXPECT_TRUE(RemoveFile(dir / "sub/target"));
    // The name is already gone, and removing a missing file counts as a failure.
    EXPECT_FALSE(RemoveFile(dir / "sub/target"));
    EXPECT_TRUE(RemoveFolder(dir / "sub"));
    EXPECT_FALSE(PathExists(dir / "sub"));
}

TEST(FolderPaths, CurrentFolderIsTheProcessOne) {
    EXPECT_EQ(std::filesystem::path(CurrentFolder()), std::filesystem::current_path());
}

}  // namespace
