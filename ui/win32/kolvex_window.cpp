/*
 * Thin wrappers over the ANSI window messages and common dialogs that the dialogs share. They keep
 * no state; OrvantaLogo hands its record to AboutProc through the dialog's creation parameter, and
 * because the box is modal the record need only live until the call returns.
 */
#include "ui/win32/kolvex_window.h"

#include <commdlg.h>

#include <string>

#include "app/app_values.h"
#include "res/resource.h"
#include "ui/shared/dialog_logic.h"
#include "ui/win32/module.h"

void Set_Text(HWND window, const char* text) {
    SendMessageA(window, WM_SETTEXT, 0, LPARAM(text));
}

int Get_TextEx(HWND window, char* buffer, int maximum) {
    // A negative maximum is taken as 0, which still needs one byte for the NUL.
    if (maximum < 0)
        maximum = 0;
    buffer[0] = '\0';
    // WM_GETTEXT counts the NUL in its limit but not in its result, so with a maximum of 5 it may
    // fill 6 bytes and return 5.
    const LRESULT length = SendMessageA(window, WM_GETTEXT, WPARAM(maximum + 1), LPARAM(buffer));
    buffer[length < 0 ? 0 : length] = '\0';
    return int(length);
}

void CenterWindow(HWND window) {
    RECT box, area;
    if (!GetWindowRect(window, &box))
        return;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
        SetRect(&area, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    // A window 800 wide in a work area from 0 to 1920 starts at 560. One 2000 wide would start at
    // -40; the tests below move it to the area's edge, so its top left corner stays visible.
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    if (x < area.left)
        x = area.left;
    if (y < area.top)
        y = area.top;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // The record arrives with this message alone; the texts are copied into the controls
            // here and it is not needed later.
            const ADI* about = reinterpret_cast<const ADI*>(lParam);
            SetWindowTextA(dialog, (std::string("About ") + about->sCaption).c_str());
            SendDlgItemMessageA(dialog, IDC_AB_ICON, STM_SETICON, WPARAM(about->hIcon), 0);
            SetDlgItemTextA(dialog, IDC_AB_CAPTION, about->sCaption);
            SetDlgItemTextA(dialog, IDC_AB_VERSION,
                            (std::string("Version ") + about->sVersion).c_str());
            SetDlgItemTextA(dialog, IDC_AB_NOTICE, about->sLegalNotice);
            SetDlgItemTextA(dialog, IDC_AB_BUILD,
                            AboutBuildLine(about->sBuildDate, about->sBuildTime).c_str());
            CenterWindow(dialog);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
    }
    return FALSE;
}

}  // namespace

INT_PTR OrvantaLogo(const ADI* about) {
    return DialogBoxParamA(AppModule(), MAKEINTRESOURCEA(IDD_ABOUT), about->hOwner, AboutProc,
                           LPARAM(about));
}

void MsgBox(const char* text) {
    MessageBoxA(GetActiveWindow(), text, AppCaption, MB_OK);
}

void ErrorMessage(HWND owner, const char* text) {
    MessageBoxA(owner, text, AppCaption, MB_OK | MB_ICONSTOP);
}

bool OSFileDialog(HWND owner, char* path, const char* defaultExtension, const char* title,
                  const char* filter, const char* startFolder, int open, DWORD flags) {
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    // Also read on entry: a name already in the buffer is offered as the initial choice, so it
    // must be NUL-terminated.
    dialog.lpstrFile = path;
    dialog.nMaxFile = kPathBuffer;
    dialog.lpstrInitialDir = startFolder;
    dialog.lpstrTitle = title;
    // The dialog takes the extension without its dot.
    dialog.lpstrDefExt =
        defaultExtension && defaultExtension[0] == '.' ? defaultExtension + 1 : defaultExtension;
    dialog.Flags = flags;
    return (open ? GetOpenFileNameA(&dialog) : GetSaveFileNameA(&dialog)) != FALSE;
}
