#include "platform/folder_handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/file.h"
#include "scratch_dir.h"

namespace {

// Makes `link` a link to the folder `target`; false where the system cannot make one.
bool MakeFolderLink(const std::string& target, const std::string& link) {
#ifdef _WIN32
    // Needs a privilege (or developer mode) on Windows; Wine 8 reports success and makes none.
    return CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
           (GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) &&
           GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    std::error_code ec;
    std::filesystem::create_directory_symlink(target, link, ec);
    return !ec;
#endif
}

// Folders are made and entered one at a time; a file made in a held folder lands there even
// after the folder was renamed; a link is never entered.
TEST(FolderHandle, ChildrenAreMadeHeldAndNeverLinks) {
    ScratchDir dir;
    auto root = std::make_shared<FolderHandle>();
    ASSERT_TRUE(root->OpenRoot(dir.path()));
    auto child = std::make_shared<FolderHandle>();
    ASSERT_EQ(FolderHandle::OpenChild(root, "made", *child), FolderHandle::Step::Ok);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "made"));
    FolderHandle again;
    EXPECT_EQ(FolderHandle::OpenChild(root, "made", again), FolderHandle::Step::Ok)
        << "an existing folder is entered";
    // Whatever the file system: a folder that holds names never started empty.
    EXPECT_FALSE(again.StartedEmpty());
    FolderHandle rootAgain;
    ASSERT_TRUE(rootAgain.OpenRoot(dir.path()));
    EXPECT_FALSE(rootAgain.StartedEmpty());

    dir.Write("file", "x");
    FolderHandle notFolder;
    EXPECT_EQ(FolderHandle::OpenChild(root, "file", notFolder), FolderHandle::Step::Failed);

    File f;
    ASSERT_TRUE(f.OpenIn(*child, "a.txt", FileMode::CreateNewExclusive));
    f.Close();
    EXPECT_TRUE(child->Has("a.txt"));
    EXPECT_TRUE(child->Rename("a.txt", "b.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "made/b.txt"));
    EXPECT_TRUE(child->Remove("b.txt"));
    EXPECT_FALSE(child->Has("b.txt"));

    std::filesystem::create_directories(dir / "elsewhere");
    if (!MakeFolderLink(dir / "elsewhere", dir / "link"))
        GTEST_SKIP() << "this system cannot make a link to a folder here";
    EXPECT_TRUE(root->IsLink("link"));
    FolderHandle through;
    EXPECT_EQ(FolderHandle::OpenChild(root, "link", through), FolderHandle::Step::Link);
    EXPECT_FALSE(through.IsOpen());
}

// A folder's names, "." and ".." aside, as often as asked; a listing stopped says so.
TEST(FolderHandle, ListsItsNames) {
    ScratchDir dir;
    dir.Write("a.txt", "x");
    dir.Write("sub/b.txt", "x");
    auto root = std::make_shared<FolderHandle>();
    ASSERT_TRUE(root->OpenRoot(dir.path()));
    for (int round = 0; round < 2; ++round) {
        std::vector<std::string> listed;
        const bool complete = root->ListNames([&](std::string_view name) {
            listed.emplace_back(name);
            return true;
        });
        if (!complete) {
            EXPECT_TRUE(listed.empty());
            GTEST_SKIP() << "names match loosely on this file system: it is never listed";
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{"a.txt", "sub"})) << "listing " << round;
    }
    EXPECT_FALSE(root->ListNames([](std::string_view) { return false; }));
}

#ifndef _WIN32
// A held folder keeps its files' place: renamed and replaced by a link meanwhile, what is made
// through the handle lands in the folder itself, not where the link points.
TEST(FolderHandle, HeldFolderIsNotRedirectedByASwap) {
    ScratchDir dir;
    auto root = std::make_shared<FolderHandle>();
    ASSERT_TRUE(root->OpenRoot(dir.path()));
    FolderHandle held;
    ASSERT_EQ(FolderHandle::OpenChild(root, "sub", held), FolderHandle::Step::Ok);
    std::filesystem::create_directories(dir / "outside");
    std::filesystem::rename(dir / "sub", dir / "moved");
    std::filesystem::create_directory_symlink(dir / "outside", dir / "sub");
    File f;
    ASSERT_TRUE(f.OpenIn(held, "x.txt", FileMode::CreateNewExclusive));
    f.Close();
    EXPECT_TRUE(std::filesystem::exists(dir / "moved/x.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));
}
#endif

}  // namespace
