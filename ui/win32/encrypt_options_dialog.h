// The encrypt-options dialog (100): the password twice with its strength meter, the archive's
// folder (with the folder tree) and name, the compression level, the cipher and the archive
// options, remembered as six saved defaults. On "Encrypt" it writes Password,
// TargetArchivePath, PkgAttribs, CompressLevel and EncryptAlgo.
#pragma once

#include "ui/win32/win32.h"

extern HWND hEncryptOptionsDlg;

// 1 after "Encrypt", 0 after "Cancel" or the close box. RunState tells one file (EncryptFile)
// from a folder or dropped items.
INT_PTR RunEncryptOptionsDialog(HWND owner);
