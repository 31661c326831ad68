// The dialog templates: each carries its controls with their ids, kinds and texts, at its size.
// (Dialogs whose logic comes later are checked here from their templates alone.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "ui/win32/module.h"
#include "ui/win32/win32.h"

namespace {

// Returns TRUE for WM_INITDIALOG, so the system sets the initial focus, and FALSE for other
// messages, which leaves them to the default dialog handling. It changes no control, so the tests
// see the state the template itself gives.
INT_PTR CALLBACK Plain(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

struct Control {
    // Unique within one dialog only: ids such as IDC_CANCEL and IDC_PR_FILES_BAR recur in several
    // templates.
    int id;
    const char* kind;  // window class
    const char* text;
};

struct Template {
    int id;
    // The client area alone, without caption, border or menu.
    int width, height;  // dialog units
    std::vector<Control> controls;
};

// The zeroed buffer makes the result an empty string when the call fails.
std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    return name;
}

// Serves for a dialog's caption as well as a control's text. At most 255 characters come back, so
// a longer expected text could not match.
std::string TextOf(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

// Windows uses this one class for push buttons, check boxes, radio buttons and group boxes, so the
// class check does not tell them apart.
const char* kButton = "Button";
const char* kEdit = "Edit";
const char* kStatic = "Static";

// Built on the first call and kept until the program ends, so the reference stays valid. The test
// looks up just the ids listed here: a new control is covered once it has a row.
const std::vector<Template>& Templates() {
    static const std::vector<Template> templates = {
        {IDD_PASSWORD,
         237,
         90,
         {{IDC_PW_EDIT, kEdit, ""},
          {IDC_PW_METER, PROGRESS_CLASSA, ""},
          {IDC_PW_BITS, kStatic, "(0 Bits)"},
          {IDC_OK, kButton, "Ok"},
          {IDC_CANCEL, kButton, "Cancel"}}},
        {IDD_LIST_PROGRESS,
         216,
         54,
         {{IDC_PR_STATUS, kStatic, "Please wait..."},
          {IDC_PR_FILES_BAR, PROGRESS_CLASSA, ""},
          {IDC_PR_CANCEL, kButton, "Cancel"}}},
        {IDD_WORK_PROGRESS,
         240,
         97,
         {{IDC_PR_ANIMATION_AREA, kStatic, ""},
          {IDC_PR_FILES_BAR, PROGRESS_CLASSA, ""},
          {IDC_PR_FILE_BAR, PROGRESS_CLASSA, ""},
          {IDC_PR_ACTION, kStatic, "Action"},
          {IDC_PR_STATUS, kStatic, "Status Text"},
          {IDC_PR_CANCEL, kButton, "Cancel"}}},
        {IDD_NEW_FOLDER,
         214,
         57,
         {{IDC_NF_EDIT, kEdit, ""}, {IDC_OK, kButton, "Ok"}, {IDC_CANCEL, kButton, "Cancel"}}},
        {IDD_OVERWRITE,
         250,
         122,
         {{IDC_OW_INTRO, kStatic, "This folder already contains a file named:"},
          {IDC_OW_NAME, kStatic, ""},
          {IDC_OW_QUESTION, kStatic, "Would you like to replace the existing file"},
          {IDC_OW_INFO1, kStatic, ""},
          {IDC_OW_INFO2, kStatic, ""},
          {IDC_OW_YES, kButton, "Yes"},
          {IDC_OW_YES_TO_ALL, kButton, "Yes to All"},
          {IDC_OW_NO, kButton, "No"},
          {IDC_OW_CANCEL, kButton, "Cancel"}}},
        {IDD_MAIN, 410, 217, {{IDC_MAIN_LIST, WC_LISTVIEWA, ""}}},
        {IDD_ENCRYPT_OPTIONS,
         483,
         228,
         {{IDC_EO_PASSWORD, kEdit, ""},
          {IDC_EO_CONFIRM, kEdit, ""},
          {IDC_EO_METER, PROGRESS_CLASSA, ""},
          {IDC_EO_BITS, kStatic, "(0 Bits)"},
          {IDC_EO_LEVEL, "ComboBox", ""},
          {IDC_EO_ALGORITHM, "ComboBox", ""},
          {IDC_EO_ADVANCED, kButton, "Advanced >>"},
          {IDC_EO_ADVANCED_GROUP, kButton, "Advanced Options"},
          {IDC_EO_TIMESTAMPS, kButton, "Save file time stamps."},
          {IDC_EO_ATTRIBUTES, kButton, "Save file attributes."},
          {IDC_EO_CRCS, kButton, "Calculate file CRCs."},
          {IDC_EO_PATHS, kButton, "Save file paths."},
          {IDC_FOLDER_EDIT, kEdit, ""},
          {IDC_GO, kButton, "Go"},
          {IDC_FOLDER_TREE, WC_TREEVIEWA, ""},
          {IDC_EO_FILE_NAME, kEdit, ""},
          {IDC_EO_ENCRYPT, kButton, "Encrypt"},
          {IDC_CANCEL, kButton, "Cancel"},
          {IDC_HELP_BUTTON, kButton, "Help"},
          {IDC_NEW_FOLDER, kButton, "New folder"}}},
        {IDD_EXTRACT,
         404,
         167,
         {{IDC_FOLDER_EDIT, kEdit, ""},
          {IDC_GO, kButton, "Go"},
          {IDC_FOLDER_TREE, WC_TREEVIEWA, ""},
          {IDC_EX_SELECTED, kButton, "Selected files."},
          {IDC_EX_ALL, kButton, "All files."},
          {IDC_EX_OVERWRITE, kButton, "Overwrite existing files."},
          {IDC_EX_SKIP_OLDER, kButton, "Skip older files."},
          {IDC_EX_FOLDER_NAMES, kButton, "Use folder names."},
          {IDC_EX_DECRYPT, kButton, "Decrypt"},
          {IDC_CANCEL, kButton, "Cancel"},
          {IDC_HELP_BUTTON, kButton, "Help"},
          {IDC_NEW_FOLDER, kButton, "New folder"}}},
    };
    return templates;
}

}  // namespace

TEST(Win32Templates, ControlsIdsTextsAndSizes) {
    // The progress bar, list view and tree view classes must be registered before a dialog holding
    // them is created, or its creation fails.
    InitCommonControlsOnce();
    for (const Template& t : Templates()) {
        SCOPED_TRACE(t.id);
        // A modeless dialog: the call returns once the controls exist, so they can be inspected
        // without a message loop.
        HWND dialog = CreateDialogParamA(AppModule(), MAKEINTRESOURCEA(t.id), nullptr, Plain, 0);
        ASSERT_NE(dialog, nullptr);
        RECT units = {0, 0, t.width, t.height}, client;
        // Dialog units depend on the dialog's own font, so the conversion needs the created
        // window. Widths scale by a quarter of the base width, heights by an eighth of the base
        // height: with a base width of 6 pixels, 216 units become 324 pixels.
        MapDialogRect(dialog, &units);
        GetClientRect(dialog, &client);
        // A client rectangle starts at 0, 0, so right and bottom are its width and height.
        EXPECT_EQ(client.right, units.right);
        EXPECT_EQ(client.bottom, units.bottom);
        EXPECT_EQ(TextOf(dialog), "Dialog");  // never shown: every dialog sets the caption
        for (const Control& c : t.controls) {
            SCOPED_TRACE(c.id);
            HWND control = GetDlgItem(dialog, c.id);
            ASSERT_NE(control, nullptr);
            // Windows matches class names without regard to case, and so does this check.
            EXPECT_STRCASEEQ(ClassOf(control).c_str(), c.kind);
            // An empty text in the table is checked too: the control must have none.
            EXPECT_EQ(TextOf(control), c.text);
        }
        // No control carries the system's cancel id, so Esc does nothing.
        EXPECT_EQ(GetDlgItem(dialog, IDCANCEL), nullptr);
        // Destroys the child controls with the dialog. A modeless dialog is ended this way, not
        // with EndDialog.
        DestroyWindow(dialog);
    }
}

TEST(Win32Templates, DefaultButtonsAndHiddenAdvancedOptions) {
    InitCommonControlsOnce();
    const struct {
        // The button is the one Enter presses; for IDD_OVERWRITE that is No, so a stray Enter does
        // not choose to replace the file.
        int dialog, button;
    } defaults[] = {{IDD_PASSWORD, IDC_OK},
                    {IDD_NEW_FOLDER, IDC_OK},
                    {IDD_OVERWRITE, IDC_OW_NO},
                    {IDD_ENCRYPT_OPTIONS, IDC_EO_ENCRYPT},
                    {IDD_EXTRACT, IDC_EX_DECRYPT}};
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.dialog);
        HWND dialog =
            CreateDialogParamA(AppModule(), MAKEINTRESOURCEA(d.dialog), nullptr, Plain, 0);
        ASSERT_NE(dialog, nullptr);
        // The low word of the answer is the button's id; the high word holds the DC_HASDEFID flag
        // and must be cut off before comparing.
        EXPECT_EQ(LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0)), d.button);
        if (d.dialog == IDD_ENCRYPT_OPTIONS) {
            // Needs the ids from IDC_EO_TIMESTAMPS to IDC_EO_PATHS to be consecutive in
            // resource.h. The style bit is read because IsWindowVisible also takes the parent into
            // account and would report every control of a hidden dialog as invisible.
            for (int id = IDC_EO_TIMESTAMPS; id <= IDC_EO_PATHS; ++id)
                EXPECT_FALSE(GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE);
            EXPECT_FALSE(GetWindowLongA(GetDlgItem(dialog, IDC_EO_ADVANCED_GROUP), GWL_STYLE) &
                         WS_VISIBLE);
        }
        if (d.dialog == IDD_EXTRACT) {
            // Disabled by the template itself, as Plain does nothing to the control.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_EX_SELECTED)));
        }
        DestroyWindow(dialog);
    }
    // The main window is checked apart from the table: its frame, menu and list style matter here,
    // not a default button.
    HWND main = CreateDialogParamA(AppModule(), MAKEINTRESOURCEA(IDD_MAIN), nullptr, Plain, 0);
    ASSERT_NE(main, nullptr);
    // With this style the window receives WM_DROPFILES when files are dropped on it.
    EXPECT_TRUE(GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    // The sizing border, which lets the user resize the window.
    EXPECT_TRUE(GetWindowLongA(main, GWL_STYLE) & WS_THICKFRAME);
    EXPECT_NE(GetMenu(main), nullptr);
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(main, IDC_MAIN_LIST), GWL_STYLE) & LVS_REPORT);
    DestroyWindow(main);
}
