// The password dialog (103): asks for the password of an existing archive, with a strength
// meter, and stores it in Password.
#pragma once

#include "ui/win32/win32.h"

extern HWND hPasswordDlg;

// 1 (Ok; Password holds the text) or 0 (Cancel, close box).
INT_PTR RunPasswordDialog(HWND owner);
