// The extract dialog (137): where the open archive's files go (with the folder tree), all files
// or the main list's selection, and whether existing files are replaced without asking. On
// "Decrypt" it writes ExtractFolder, OverwriteExisting and RunState.
#pragma once

#include "ui/win32/win32.h"

extern HWND hExtractDlg;

// 1 after "Decrypt", 0 after "Cancel" or the close box.
INT_PTR RunExtractDialog(HWND owner);
