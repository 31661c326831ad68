// The folder tree inside the extract and encrypt-options dialogs under Wine, driven as a user
// would: typed paths and "Go", selections, the confirm button, the messages, and the options
// dialog's proposals and saved defaults (under a key of this test process's own).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_values.h"
#include "archive/job_values.h"
#include "dialog_driver.h"
#include "res/resource.h"
#include "ui/win32/encrypt_options_dialog.h"
#include "ui/win32/extract_dialog.h"

namespace {

// Folders on C: for the tree to find; several test processes may create them at once.
void MakeFolders() {
    for (const char* folder :
         {"C:\\Data", "C:\\Data\\Photos", "C:\\Data\\Photos\\Deep", "C:\\Data\\Other",
          "C:\\Data\\Other\\Inner", "C:\\Data\\Other\\Inner\\Leaf"})
        CreateDirectoryA(folder, nullptr);
}

std::string TreeText(HWND tree, HTREEITEM item) {
    char text[261] = {};
    TVITEMA data = {};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = sizeof(text);
    SendMessageA(tree, TVM_GETITEMA, 0, LPARAM(&data));
    return text;
}

HTREEITEM Next(HWND tree, HTREEITEM item, UINT relation) {
    return HTREEITEM(SendMessageA(tree, TVM_GETNEXTITEM, relation, LPARAM(item)));
}

// The child of `parent` with this text (exact), or nullptr.
HTREEITEM Child(HWND tree, HTREEITEM parent, const std::string& text) {
    for (HTREEITEM child = Next(tree, parent, TVGN_CHILD); child;
         child = Next(tree, child, TVGN_NEXT)) {
        if (TreeText(tree, child) == text)
            return child;
    }
    return nullptr;
}

std::string SelectedText(HWND tree) {
    return TreeText(tree, Next(tree, nullptr, TVGN_CARET));
}

int ItemCount(HWND tree) {
    return int(SendMessageA(tree, TVM_GETCOUNT, 0, 0));
}

void GoTo(DialogDriver& d, HWND dialog, const std::string& path) {
    SetDlgItemTextA(dialog, IDC_FOLDER_EDIT, path.c_str());
    SendMessageA(GetDlgItem(dialog, IDC_GO), BM_CLICK, 0, 0);
    (void)d;
}

// A message box of the dialog: its text, then OK.
std::string Answer(DialogDriver& d, HWND dialog, int button = IDOK) {
    HWND box = d.WaitForOwned(dialog);
    if (!box)
        return "(no message)";
    const std::string text = d.MessageText(box);
    EXPECT_EQ(d.Text(box), AppCaption);
    d.Click(box, button);
    d.Eventually([&] { return !IsWindow(box); });
    return text;
}

class Win32FolderDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(InitializeApp());
        MakeFolders();
        // Saved defaults of this process only: the suites run side by side in one prefix.
        snprintf(AppRegKey, sizeof(AppRegKey), "Software\\Orvanta\\Tessellock-test-%lu",
                 GetCurrentProcessId());
        Password[0] = '\0';
        OpenArchivePath[0] = TargetArchivePath[0] = '\0';
        RunState = Idle;
    }
    void TearDown() override {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, AppRegKey);
        RunState = Idle;
    }
};

}  // namespace

// The tree's own behaviour, in the extract dialog: the archive's folder selected at opening,
// typed paths in any case and with forward slashes, lazy listing, "MyComputer" and "Desktop".
TEST_F(Win32FolderDialogs, FolderTreeSelectsTypedPathsAndListsLazily) {
    strcpy(OpenArchivePath, "C:\\Data\\Photos\\pictures.tlk");
    DialogDriver driver([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_EX_DECRYPT);
        ASSERT_NE(dialog, nullptr);
        HWND tree = GetDlgItem(dialog, IDC_FOLDER_TREE);
        HWND decrypt = GetDlgItem(dialog, IDC_EX_DECRYPT);
        EXPECT_EQ(SelectedText(tree), "Photos");
        EXPECT_EQ(d.ItemText(dialog, IDC_FOLDER_EDIT), "C:\\Data\\Photos\\");
        EXPECT_TRUE(IsWindowEnabled(decrypt));

        HTREEITEM root = Next(tree, nullptr, TVGN_ROOT);
        EXPECT_EQ(TreeText(tree, root), "Desktop");
        HTREEITEM computer = Next(tree, root, TVGN_CHILD);
        EXPECT_EQ(TreeText(tree, computer), "MyComputer");
        HTREEITEM data = Child(tree, Child(tree, computer, "C:"), "Data");
        ASSERT_NE(data, nullptr);
        // One level ahead of what was opened: Data's grandchildren, not their children.
        HTREEITEM inner = Child(tree, Child(tree, data, "Other"), "Inner");
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(Child(tree, inner, "Leaf"), nullptr);

        for (const char* typed : {"c:\\dAtA", "C:/data", "c:/DATA"}) {
            GoTo(d, dialog, typed);
            EXPECT_EQ(SelectedText(tree), "Data") << typed;
            EXPECT_EQ(d.ItemText(dialog, IDC_FOLDER_EDIT), "C:\\Data\\") << typed;
        }
        // Selecting the same folder again inserts nothing.
        const int count = ItemCount(tree);
        GoTo(d, dialog, "C:\\Data");
        EXPECT_EQ(ItemCount(tree), count);
        // A drive with no item, or an empty component, stops at the last match.
        GoTo(d, dialog, "Q:\\Data");
        EXPECT_EQ(SelectedText(tree), "Data");
        GoTo(d, dialog, "C:\\Data\\Other\\Inner");
        EXPECT_EQ(SelectedText(tree), "Inner");
        EXPECT_NE(Child(tree, inner, "Leaf"), nullptr);  // listed on its first selection

        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(computer));
        EXPECT_FALSE(IsWindowEnabled(decrypt));
        EXPECT_EQ(d.ItemText(dialog, IDC_FOLDER_EDIT), "C:\\Data\\Other\\Inner\\");
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(data));
        EXPECT_TRUE(IsWindowEnabled(decrypt));

        char desktop[261] = {};
        DWORD size = sizeof(desktop);
        if (RegGetValueA(HKEY_CURRENT_USER,
                         "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                         "Desktop", RRF_RT_REG_SZ, nullptr, desktop, &size) == ERROR_SUCCESS) {
            SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(root));
            EXPECT_EQ(d.ItemText(dialog, IDC_FOLDER_EDIT), std::string(desktop) + "\\");
        }
        d.Click(dialog, IDC_CANCEL);
    });
    EXPECT_EQ(RunExtractDialog(nullptr), 0);
    driver.Join();
}

// "Decrypt": the folder with one trailing backslash, the options, all files with no list; an
// empty folder box is refused with its message.
TEST_F(Win32FolderDialogs, ExtractDialogStoresTheFolderAndRefusesAnEmptyOne) {
    strcpy(OpenArchivePath, "C:\\Data\\a.tlk");
    OverwriteExisting = false;
    DialogDriver driver([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_EX_DECRYPT);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_EX_SELECTED)));
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_EX_ALL), BST_CHECKED);
        for (int id : {IDC_EX_OVERWRITE, IDC_EX_SKIP_OLDER, IDC_EX_FOLDER_NAMES})
            EXPECT_EQ(IsDlgButtonChecked(dialog, id), BST_UNCHECKED);
        SetDlgItemTextA(dialog, IDC_FOLDER_EDIT, "");
        d.Click(dialog, IDC_EX_DECRYPT);
        EXPECT_EQ(Answer(d, dialog), "You must specifiy a location to extract the files to.");
        EXPECT_TRUE(IsWindowVisible(dialog));
        // "Go" and "New folder" do nothing on an empty box.
        SendMessageA(GetDlgItem(dialog, IDC_GO), BM_CLICK, 0, 0);
        d.Click(dialog, IDC_NEW_FOLDER);
        Sleep(100);
        EXPECT_EQ(GetWindow(dialog, GW_ENABLEDPOPUP), nullptr);

        SetDlgItemTextA(dialog, IDC_FOLDER_EDIT, "C:\\Out");
        SendDlgItemMessageA(dialog, IDC_EX_OVERWRITE, BM_CLICK, 0, 0);
        d.Click(dialog, IDC_EX_DECRYPT);
    });
    EXPECT_EQ(RunExtractDialog(nullptr), 1);
    driver.Join();
    EXPECT_STREQ(ExtractFolder, "C:\\Out\\");
    EXPECT_TRUE(OverwriteExisting);
    EXPECT_EQ(RunState.load(), ExtractAll);
}

// First run: "None" and "Simple Cipher", the source folder's proposal; the length and mismatch
// messages; "Advanced >>"; the choices stored and read back by the next run; the joining rule
// of a name typed with a backslash.
TEST_F(Win32FolderDialogs, OptionsDialogDefaultsProposalsAndMessages) {
    RunState = EncryptFolder;
    strcpy(OpenArchivePath, "C:\\Data\\Photos");
    CompressLevel = 0;
    EncryptAlgo = 3;
    DialogDriver first([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_EO_ENCRYPT);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(d.ItemText(dialog, IDC_EO_LEVEL), "None");
        EXPECT_EQ(d.ItemText(dialog, IDC_EO_ALGORITHM), "Simple Cipher");
        EXPECT_EQ(d.ItemText(dialog, IDC_FOLDER_EDIT), "C:\\Data\\");
        EXPECT_EQ(d.ItemText(dialog, IDC_EO_FILE_NAME), "Photos.tlk");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_EO_PATHS)));

        SetDlgItemTextA(dialog, IDC_EO_PASSWORD, "1234567");
        SetDlgItemTextA(dialog, IDC_EO_CONFIRM, "1234567");
        d.Click(dialog, IDC_EO_ENCRYPT);
        EXPECT_EQ(Answer(d, dialog),
                  "Please enter the same password twice. Within 8 and 1,024 characters.");
        SetDlgItemTextA(dialog, IDC_EO_PASSWORD, "12345678");
        SetDlgItemTextA(dialog, IDC_EO_CONFIRM, "12345679");
        d.Click(dialog, IDC_EO_ENCRYPT);
        EXPECT_EQ(Answer(d, dialog), "The passwords you entered do not match.");
        EXPECT_TRUE(IsWindowVisible(dialog));

        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_EO_TIMESTAMPS)));
        SendMessageA(GetDlgItem(dialog, IDC_EO_ADVANCED), BM_CLICK, 0, 0);
        EXPECT_EQ(d.ItemText(dialog, IDC_EO_ADVANCED), "Advanced <<");
        for (int id : {IDC_EO_ADVANCED_GROUP, IDC_EO_TIMESTAMPS, IDC_EO_ATTRIBUTES, IDC_EO_CRCS,
                       IDC_EO_PATHS})
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, id))) << id;
        // Nothing saved yet: every option starts checked.
        for (int id : {IDC_EO_TIMESTAMPS, IDC_EO_ATTRIBUTES, IDC_EO_CRCS, IDC_EO_PATHS})
            EXPECT_EQ(IsDlgButtonChecked(dialog, id), BST_CHECKED) << id;
        CheckDlgButton(dialog, IDC_EO_TIMESTAMPS, BST_CHECKED);
        CheckDlgButton(dialog, IDC_EO_ATTRIBUTES, BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_EO_CRCS, BST_CHECKED);
        CheckDlgButton(dialog, IDC_EO_PATHS, BST_CHECKED);
        SendMessageA(GetDlgItem(dialog, IDC_EO_ADVANCED), BM_CLICK, 0, 0);
        EXPECT_EQ(d.ItemText(dialog, IDC_EO_ADVANCED), "Advanced >>");
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_EO_CRCS)));

        SendDlgItemMessageA(dialog, IDC_EO_LEVEL, CB_SELECTSTRING, WPARAM(-1), LPARAM("High"));
        SendDlgItemMessageA(dialog, IDC_EO_ALGORITHM, CB_SELECTSTRING, WPARAM(-1),
                            LPARAM("VELTRA"));
        SetDlgItemTextA(dialog, IDC_EO_CONFIRM, "12345678");
        SetDlgItemTextA(dialog, IDC_EO_FILE_NAME, "\\x.tlk");
        d.Click(dialog, IDC_EO_ENCRYPT);
    });
    EXPECT_EQ(RunEncryptOptionsDialog(nullptr), 1);
    first.Join();
    EXPECT_STREQ(TargetArchivePath, "C:\\Data\\x.tlk");
    EXPECT_STREQ(Password, "12345678");
    // Hidden check boxes still count: compression, time stamps, CRCs, paths.
    EXPECT_EQ(PkgAttribs, 0x01 | 0x02 | 0x04 | 0x10);
    EXPECT_EQ(CompressLevel, 3);
    EXPECT_EQ(EncryptAlgo, 0);

    // The next run reads the choices back; a name without a separator joins with one.
    DialogDriver second([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_EO_ENCRYPT);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(d.ItemText(dialog, IDC_EO_LEVEL), "High");
        EXPECT_EQ(d.ItemText(dialog, IDC_EO_ALGORITHM), "VELTRA");
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_EO_TIMESTAMPS), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_EO_ATTRIBUTES), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_EO_CRCS), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_EO_PATHS), BST_CHECKED);
        // The target of the last run is now the proposal.
        EXPECT_EQ(d.ItemText(dialog, IDC_FOLDER_EDIT), "C:\\Data\\");
        EXPECT_EQ(d.ItemText(dialog, IDC_EO_FILE_NAME), "x.tlk");
        EXPECT_EQ(d.ItemText(dialog, IDC_EO_PASSWORD), "12345678");
        SendDlgItemMessageA(dialog, IDC_EO_LEVEL, CB_SELECTSTRING, WPARAM(-1), LPARAM("None"));
        SetDlgItemTextA(dialog, IDC_FOLDER_EDIT, "C:\\Data");
        SetDlgItemTextA(dialog, IDC_EO_FILE_NAME, "y.tlk");
        d.Click(dialog, IDC_EO_ENCRYPT);
    });
    EXPECT_EQ(RunEncryptOptionsDialog(nullptr), 1);
    second.Join();
    EXPECT_STREQ(TargetArchivePath, "C:\\Data\\y.tlk");
    EXPECT_EQ(PkgAttribs, 0x02 | 0x04 | 0x10);
    EXPECT_EQ(CompressLevel, 3);  // "None" keeps the level
}

// One file: "Save file paths." unchecked and disabled, bit 0x10 clear, its saved flag kept; an
// existing archive asks first, and No keeps the dialog open with nothing stored.
TEST_F(Win32FolderDialogs, OptionsDialogForOneFileAndTheOverwriteQuestion) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, AppRegKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    HANDLE file = CreateFileA("C:\\Data\\report.tlk", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    RunState = EncryptFile;
    strcpy(OpenArchivePath, "C:\\Data\\report.doc");
    strcpy(Password, "password1");
    strcpy(TargetArchivePath, "");
    DialogDriver driver([](DialogDriver& d) {
        HWND dialog = d.WaitForDialogWith(IDC_EO_ENCRYPT);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(d.ItemText(dialog, IDC_FOLDER_EDIT), "C:\\Data\\");
        EXPECT_EQ(d.ItemText(dialog, IDC_EO_FILE_NAME), "report.tlk");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_EO_PATHS)));
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_EO_PATHS), BST_UNCHECKED);
        d.Click(dialog, IDC_EO_ENCRYPT);
        EXPECT_EQ(Answer(d, dialog, IDNO),
                  "The File you have selected already exist. Would you like to overwrite it?");
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_STREQ(TargetArchivePath, "");
        CheckDlgButton(dialog, IDC_EO_CRCS, BST_CHECKED);
        d.Click(dialog, IDC_EO_ENCRYPT);
        Answer(d, dialog, IDYES);
    });
    EXPECT_EQ(RunEncryptOptionsDialog(nullptr), 1);
    driver.Join();
    EXPECT_STREQ(TargetArchivePath, "C:\\Data\\report.tlk");
    // Time stamps and the attributes mark were never saved: a first run keeps them.
    EXPECT_EQ(PkgAttribs, 0x02 | 0x04 | 0x20);
    DWORD type = 0;
    EXPECT_NE(RegGetValueA(HKEY_LOCAL_MACHINE, AppRegKey, "MainDlg.ChkSavePaths", RRF_RT_ANY, &type,
                           nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, AppRegKey, "MainDlg.ChkCRCs", RRF_RT_ANY, &type,
                           nullptr, nullptr),
              ERROR_SUCCESS);
}
