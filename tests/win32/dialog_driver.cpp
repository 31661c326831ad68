/*
 * Works dialogs from a second thread while the thread that made the object runs them. The script
 * finds windows by polling and posts its input, then CloseLeftovers reports and closes any dialog
 * still open, so that a modal call can return. Reading text needs the window's thread to be
 * handling messages.
 */
#include "dialog_driver.h"

#include <gtest/gtest.h>

#include <vector>

DialogDriver::DialogDriver(std::function<void(DialogDriver&)> script)
    : uiThread_(GetCurrentThreadId()) {
    // The thread uses this object through `this`, so the object must outlive it; the destructor
    // joins for that reason.
    thread_ = std::thread([this, script = std::move(script)] {
        script(*this);
        CloseLeftovers();
    });
}

DialogDriver::~DialogDriver() {
    Join();
}

void DialogDriver::Join() {
    // Lets Join run again from the destructor after an explicit call; joining twice would throw.
    if (thread_.joinable())
        thread_.join();
}

namespace {

struct Search {
    const std::function<bool(HWND)>* match;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<Search*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // EnumWindows goes through the top-level windows of all processes. Returning FALSE on a match
    // stops it, so the first match in its order is kept.
    if (process != GetCurrentProcessId() || !IsWindowVisible(window))
        return TRUE;
    if ((*search.match)(window)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

bool IsDialog(HWND window) {
    char name[32] = {};
    GetClassNameA(window, name, sizeof(name));
    return std::string(name) == "#32770";
}

}  // namespace

HWND DialogDriver::WaitFor(const std::function<bool(HWND)>& match, int timeoutMs) {
    // The first try comes before any sleep, so even a timeout of 0 looks once; 100 ms gives 11
    // tries.
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        Search search{&match, nullptr};
        EnumWindows(Visit, LPARAM(&search));
        if (search.found)
            return search.found;
        Sleep(10);
    }
    // The failure is recorded but does not stop the script, which goes on with a null window.
    ADD_FAILURE() << "no such window after " << timeoutMs << " ms";
    return nullptr;
}

HWND DialogDriver::WaitForDialogWith(int controlId, int timeoutMs) {
    return WaitFor([&](HWND w) { return IsDialog(w) && GetDlgItem(w, controlId) != nullptr; },
                   timeoutMs);
}

HWND DialogDriver::WaitForOwned(HWND owner, int timeoutMs) {
    return WaitFor([&](HWND w) { return IsDialog(w) && GetWindow(w, GW_OWNER) == owner; },
                   timeoutMs);
}

bool DialogDriver::Eventually(const std::function<bool()>& condition, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        if (condition())
            return true;
        Sleep(10);
    }
    return condition();
}

std::string DialogDriver::Text(HWND window) {
    char text[2048] = {};
    // Sent, not posted, because the buffer must be filled before the return. Longer texts are cut
    // to 2047 characters.
    SendMessageA(window, WM_GETTEXT, sizeof(text), LPARAM(text));
    return text;
}

std::string DialogDriver::ItemText(HWND dialog, int id) {
    return Text(GetDlgItem(dialog, id));
}

std::string DialogDriver::ListText(HWND list, int row, int column) {
    char text[261] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&item));
    return text;
}

void DialogDriver::Type(HWND edit, const std::string& text) {
    // The cast stops sign extension: where char is signed, the byte 0xE9 would otherwise arrive as
    // a huge WPARAM.
    for (char c : text)
        PostMessageA(edit, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
}

void DialogDriver::PressKey(HWND control, UINT key) {
    PostMessageA(control, WM_KEYDOWN, key, 1);
    PostMessageA(control, WM_KEYUP, key, 0xC0000001);
}

void DialogDriver::Click(HWND dialog, int id) {
    // Posted, because a click that opens a modal dialog would hold SendMessageA until that dialog
    // closed.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

void DialogDriver::CloseBox(HWND dialog) {
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

std::string DialogDriver::MessageText(HWND box) {
    return ItemText(box, 0xFFFF);
}

void DialogDriver::CloseLeftovers() {
    std::function<bool(HWND)> any = [](HWND w) { return IsDialog(w); };
    auto open = [&] {
        Search search{&any, nullptr};
        EnumWindows(Visit, LPARAM(&search));
        return search.found;
    };
    // The script's last click may still be closing its dialog.
    if (Eventually([&] { return open() == nullptr; }, 3000))
        return;
    ADD_FAILURE() << "a dialog was left open: " << Text(open());
    // One window per round, looked up afresh, since closing one dialog can uncover another. The
    // rounds end after about 10 seconds.
    for (int round = 0; round < 200; ++round) {
        HWND window = open();
        if (!window)
            return;
        PostMessageA(window, WM_CLOSE, 0, 0);
        Sleep(50);
    }
}
