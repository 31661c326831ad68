#include "ui/win32/shown_text.h"

#include "app/app_values.h"
#include "platform/wide_name.h"
#include "ui/shared/dialog_logic.h"

namespace {
// Characters of a path on one line of a message box: about 400 pixels in the dialog font.
constexpr size_t kMessageLineWidth = 64;
}  // namespace

void SetShownText(HWND window, const std::string& text) {
    SetWindowTextW(window, WideFromName(text).c_str());
}

int ShownMessageBox(HWND owner, const std::string& text, UINT style) {
    // Long paths are broken into lines: the box stays narrower than the screen.
    return MessageBoxW(owner, WideFromName(WrapLongRuns(text, kMessageLineWidth)).c_str(),
                       WideFromName(AppCaption).c_str(), style);
}
