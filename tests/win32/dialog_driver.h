// Drives the program's modal dialogs from a helper thread while the test thread runs them, as a
// user would: it finds each window, types into edits, presses keys and buttons, and reads texts.
#pragma once

#include "ui/win32/win32.h"

#include <functional>
#include <string>
#include <thread>

class DialogDriver {
  public:
    // Starts `script` on a helper thread. Join (or the destructor) waits for it and then closes
    // whatever dialog it left open, so that a broken script fails its test instead of hanging.
    explicit DialogDriver(std::function<void(DialogDriver&)> script);
    ~DialogDriver();
    void Join();

    // The first visible top-level window of this process for which `match` holds; nullptr after
    // `timeoutMs` (a test failure).
    HWND WaitFor(const std::function<bool(HWND)>& match, int timeoutMs = 10000);
    // A visible dialog that has a control `controlId`.
    HWND WaitForDialogWith(int controlId, int timeoutMs = 10000);
    // A visible dialog or message box owned by `owner`.
    HWND WaitForOwned(HWND owner, int timeoutMs = 10000);
    // True once `condition` holds, polled every 10 ms.
    static bool Eventually(const std::function<bool()>& condition, int timeoutMs = 10000);

    static std::string Text(HWND window);
    static std::string ItemText(HWND dialog, int id);
    // The text of a list view's cell.
    static std::string ListText(HWND list, int row, int column);
    // Types each character as WM_CHAR into the edit.
    static void Type(HWND edit, const std::string& text);
    // A key press sent to the control with the focus, through the dialog's own key handling.
    static void PressKey(HWND control, UINT key);
    // A click on button `id` (posted, so that a nested modal loop cannot block the driver).
    static void Click(HWND dialog, int id);
    // The close box.
    static void CloseBox(HWND dialog);
    // The message box's text (its static 0xFFFF).
    static std::string MessageText(HWND box);

  private:
    void CloseLeftovers();

    DWORD uiThread_;
    std::thread thread_;
};
