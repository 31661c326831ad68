/*
 * Connects the Win32 dialog procedure to a C++ object and gives its dialogs their common
 * behaviour. Run passes the object through DialogBoxParamA, Procedure stores it in the window at
 * WM_INITDIALOG, and Handle then sends each message to a virtual hook. The object must outlive the
 * modal loop, since the window holds only a bare pointer to it.
 */
#include "ui/win32/dialog_base.h"

#include "app/app_values.h"
#include "res/resource.h"
#include "ui/win32/build_stamp.h"
#include "ui/win32/kolvex_window.h"
#include "ui/win32/module.h"

INT_PTR DialogBase::Run(int templateId, HWND owner) {
    InitCommonControlsOnce();
    return DialogBoxParamA(AppModule(), MAKEINTRESOURCEA(templateId), owner, Procedure,
                           LPARAM(this));
}

INT_PTR CALLBACK DialogBase::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogBase* self;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<DialogBase*>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, LONG_PTR(self));
        self->window_ = window;
    } else {
        // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG; the slot is still null
        // then, and the FALSE below leaves them to default handling.
        self = reinterpret_cast<DialogBase*>(GetWindowLongPtrA(window, DWLP_USER));
    }
    return self ? self->Handle(message, wParam, lParam) : FALSE;
}

void DialogBase::CommonStartUp() {
    PublishHandle(window_);
    // With FALSE, GetSystemMenu gives this window its own copy of the menu, so the added item does
    // not show up in other windows.
    if (HMENU menu = GetSystemMenu(window_, FALSE)) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, IDM_ABOUT, "About");
    }
    SetWindowTextA(window_, AppCaption);
    SendMessageA(window_, WM_SETICON, ICON_BIG,
                 LPARAM(LoadIconA(AppModule(), MAKEINTRESOURCEA(IDI_APP))));
}

void DialogBase::ShowAbout() {
    // One build time for the whole program, whichever dialog shows it.
    ADI about = {BuildDate(), BuildTime(), AppNotice,
                 AppVersion,  AppCaption,  LoadIconA(AppModule(), MAKEINTRESOURCEA(IDI_APP)),
                 window_};
    OrvantaLogo(&about);
}

INT_PTR DialogBase::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            CommonStartUp();
            OnInit();
            CenterWindow(window_);
            return AfterCentre();
        case WM_SYSCOMMAND:
            if (LOWORD(wParam) == IDM_ABOUT) {
                ShowAbout();
                return TRUE;
            }
            return FALSE;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // The BeginPaint and EndPaint pair validates the update region; returning TRUE without
            // it would make WM_PAINT come back endlessly.
            BeginPaint(window_, &paint);
            EndPaint(window_, &paint);
            return TRUE;
        }
        case WM_CLOSE:
            // An override of OnClose has to end the dialog itself, or the close box does nothing.
            OnClose();
            return TRUE;
        case WM_COMMAND:
            return OnCommand(wParam, lParam) ? TRUE : FALSE;
        default:
            return OnMessage(message, wParam, lParam);
    }
}
