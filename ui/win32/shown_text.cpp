#include "ui/win32/shown_text.h"

#include "app/app_values.h"
#include "platform/wide_name.h"

void SetShownText(HWND window, const std::string& text) {
    SetWindowTextW(window, WideFromName(text).c_str());
}

int ShownMessageBox(HWND owner, const std::string& text, UINT style) {
    return MessageBoxW(owner, WideFromName(text).c_str(), WideFromName(AppCaption).c_str(), style);
}
