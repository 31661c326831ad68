// The resources every executable carries: each id the program loads is there, with the form
// its control needs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app_strings.h"
#include "res/resource.h"
#include "ui/win32/module.h"
#include "ui/win32/win32.h"

namespace {

// Copies the raw bytes of one resource out of the module. An absent id gives an empty string,
// which the tests take as missing. The length comes from SizeofResource, so zero bytes inside the
// data are kept.
std::string Resource(int id, const char* type) {
    HRSRC found = FindResourceA(AppModule(), MAKEINTRESOURCEA(id), type);
    if (!found)
        return {};
    HGLOBAL data = LoadResource(AppModule(), found);
    return std::string(static_cast<const char*>(LockResource(data)),
                       SizeofResource(AppModule(), found));
}

// Reads four bytes in the machine's own order, little-endian on Windows. memcpy allows an
// unaligned offset; the range is not checked, so at + 4 must not exceed the size.
uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t value;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

}  // namespace

TEST(Win32Resources, DialogsMenuAndStrings) {
    // Only the presence of each template is tested (type 5 is RT_DIALOG); no dialog is created.
    for (int id : {IDD_ENCRYPT_OPTIONS, IDD_MAIN, IDD_PASSWORD, IDD_LIST_PROGRESS,
                   IDD_WORK_PROGRESS, IDD_EXTRACT, IDD_NEW_FOLDER, IDD_OVERWRITE, IDD_ABOUT})
        EXPECT_FALSE(Resource(id, MAKEINTRESOURCEA(5)).empty()) << "dialog " << id;

    HMENU menu = LoadMenuA(AppModule(), MAKEINTRESOURCEA(IDR_MAIN_MENU));
    ASSERT_NE(menu, nullptr);
    // Counts the top-level entries only; those inside the drop-down menus are reached by id below.
    EXPECT_EQ(GetMenuItemCount(menu), 6);
    char text[32];
    const struct {
        UINT id;
        const char* text;
    } items[] = {{IDM_FILE_NEW, "&New"},        {IDM_FILE_OPEN, "&Open"},
                 {IDM_FILE_EXIT, "E&xit"},      {IDM_ACTION, "&Action"},
                 {IDM_OPTIONS, "&Options"},     {IDM_SECURITY, "&Security"},
                 {IDM_UTILITIES, "&Utilities"}, {IDM_HELP_CONTENTS, "&Contents"},
                 {IDM_HELP_ABOUT, "&About"}};
    for (const auto& item : items) {
        // MF_BYCOMMAND searches the submenus too. A length of 0 means no such item, and the ASSERT
        // stops before leftover text is compared.
        ASSERT_GT(GetMenuStringA(menu, item.id, text, sizeof(text), MF_BYCOMMAND), 0) << item.id;
        EXPECT_STREQ(text, item.text);
    }
    DestroyMenu(menu);

    const struct {
        unsigned id;
        const char* text;
    } strings[] = {{IDS_APP_CAPTION, kAppCaptionText},
                   {IDS_APP_VERSION, kAppVersionText},
                   {IDS_APP_NOTICE, kAppNoticeText},
                   {IDS_APP_REGKEY, kAppRegKeyText}};
    for (const auto& s : strings) {
        // Cleared for each string, so nothing of the one before can remain.
        char buffer[1024] = {};
        ASSERT_TRUE(LoadAppString(s.id, buffer, sizeof(buffer))) << s.id;
        EXPECT_STREQ(buffer, s.text);
    }
}

TEST(Win32Resources, PicturesHaveTheirSizes) {
    BITMAP info;
    HBITMAP toolbar = LoadBitmapA(AppModule(), MAKEINTRESOURCEA(IDB_TOOLBAR));
    ASSERT_NE(toolbar, nullptr);
    GetObjectA(toolbar, sizeof(info), &info);
    EXPECT_EQ(info.bmWidth, 320);  // ten images of 32 x 32
    EXPECT_EQ(info.bmHeight, 32);
    DeleteObject(toolbar);
    // Relies on the tree's picture ids being consecutive. The resource starts at its
    // BITMAPINFOHEADER, with no file header before it: width at byte 4, height at 8, bits per
    // pixel at 14.
    for (int id = IDB_TREE_FLOPPY; id <= IDB_TREE_RAMDISK; ++id) {
        const std::string bytes = Resource(id, MAKEINTRESOURCEA(2));
        ASSERT_GE(bytes.size(), 40u) << id;
        EXPECT_EQ(Le32(bytes, 4), 16u) << id;
        EXPECT_EQ(Le32(bytes, 8), 16u) << id;
        EXPECT_EQ(uint8_t(bytes[14]), 24) << id;  // 24-bit colour, as the tree's image list
    }
    for (int id : {IDI_APP, IDI_ARCHIVE}) {
        for (int size : {16, 32, 48}) {
            // Loaded without LR_SHARED, so the test owns each handle and destroys it.
            HICON icon =
                HICON(LoadImageA(AppModule(), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, 0));
            EXPECT_NE(icon, nullptr) << id << " at " << size;
            DestroyIcon(icon);
        }
    }
    // Id 1 is where Windows looks for an executable's own manifest.
    EXPECT_FALSE(Resource(1, MAKEINTRESOURCEA(24)).empty());  // the manifest
}

TEST(Win32Resources, ClipsAreRle8ThatTheAnimationControlPlays) {
    for (int id : {IDR_CLIP_EXTRACT, IDR_CLIP_WRITE}) {
        SCOPED_TRACE(id);
        const std::string avi = Resource(id, "AVI");
        ASSERT_GT(avi.size(), 200u);
        EXPECT_EQ(avi.substr(0, 4), "RIFF");
        EXPECT_EQ(avi.substr(8, 4), "AVI ");
        // An open that succeeds proves nothing: without the 'mrle' handler the frames stay blank.
        const size_t strh = avi.find("strh");
        ASSERT_NE(strh, std::string::npos);
        // The chunk's tag and size take 8 bytes; the stream header then starts with its type,
        // followed by its handler.
        EXPECT_EQ(avi.substr(strh + 8, 4), "vids");
        EXPECT_EQ(avi.substr(strh + 12, 4), "mrle");
        const size_t strf = avi.find("strf");
        ASSERT_NE(strf, std::string::npos);
        // Past the 8 bytes of tag and size, biCompression lies 16 bytes into the BITMAPINFOHEADER.
        EXPECT_EQ(Le32(avi, strf + 8 + 16), 1u);  // BI_RLE8
        EXPECT_NE(avi.find("idx1"), std::string::npos);

        // The animation class must be registered before a window of it can be created.
        InitCommonControlsOnce();
        HWND animation = CreateWindowExA(0, ANIMATE_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr,
                                         nullptr, AppModule(), nullptr);
        ASSERT_NE(animation, nullptr);
        EXPECT_TRUE(
            SendMessageA(animation, ACM_OPENA, WPARAM(AppModule()), LPARAM(MAKEINTRESOURCEA(id))));
        DestroyWindow(animation);
    }
    const std::string wave = Resource(IDR_SOUND, "WAVE");
    // A plain PCM header takes 12 + 24 + 8 = 44 bytes, so more than that means there are samples.
    ASSERT_GT(wave.size(), 44u);
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(wave.substr(8, 4), "WAVE");
}
