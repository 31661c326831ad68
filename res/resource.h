// Every resource and control id of the program, shared by the resource script and the Windows
// user interface. Plain macros, so that the resource compiler reads the file too.
#pragma once

// String table
#define IDS_APP_CAPTION_ID 1
#define IDS_APP_VERSION_ID 2
#define IDS_APP_NOTICE_ID 3
#define IDS_APP_REGKEY_ID 4

// Dialog templates
#define IDD_ENCRYPT_OPTIONS 100
#define IDD_MAIN 102
#define IDD_PASSWORD 103
#define IDD_LIST_PROGRESS 104
#define IDD_WORK_PROGRESS 105
#define IDD_EXTRACT 137
#define IDD_NEW_FOLDER 138
#define IDD_OVERWRITE 160
#define IDD_ABOUT 170  // the helper layer's About box

// Icons, bitmaps, menu, clips, sound
#define IDI_APP 101
#define IDI_ARCHIVE 112
#define IDB_TOOLBAR 131
#define IDR_MAIN_MENU 132
#define IDR_MAIN_KEYS 133
#define IDR_CLIP_EXTRACT 135
#define IDR_CLIP_WRITE 136
#define IDB_TREE_FLOPPY 141
#define IDB_TREE_FOLDER 142
#define IDB_TREE_DESKTOP 143
#define IDB_TREE_HARDDISK 144
#define IDB_TREE_COMPUTER 145
#define IDB_TREE_FOLDER_PAGE 146
#define IDB_TREE_NETWORK 147
#define IDB_TREE_FOLDER_OPEN 148
#define IDB_TREE_CDROM 149
#define IDB_TREE_UNKNOWN 150
#define IDB_TREE_RAMDISK 151
#define IDR_SOUND 159

// The system-menu item of every dialog
#define IDM_ABOUT 1000

// Menu 132
#define IDM_FILE_EXIT 40001
#define IDM_ACTION 40005
#define IDM_OPTIONS 40006
#define IDM_SECURITY 40007
#define IDM_UTILITIES 40008
#define IDM_HELP_ABOUT 40010
#define IDM_HELP_CONTENTS 40011
#define IDM_FILE_NEW 40012
#define IDM_FILE_OPEN 40013

// Toolbar commands of the main window
#define IDC_TB_NEW 1000
#define IDC_TB_OPEN 1001
#define IDC_TB_ADD 1002
#define IDC_TB_DELETE 1003
#define IDC_TB_EXTRACT 1004
#define IDC_TB_VIEW 1005
#define IDC_TB_PROPERTIES 1006
#define IDC_TB_OPTIONS 1007
#define IDC_TB_FIND 1008
#define IDC_TB_EXIT 1009
#define IDC_TOOLBAR 2000
#define IDC_STATUSBAR 1

// Shared button ids: the program's own Cancel, so that Esc (IDCANCEL) does nothing
#define IDC_OK 1001
#define IDC_CANCEL 1002
#define IDC_HELP_BUTTON 1003
#define IDC_NEW_FOLDER 1004

// Main window 102
#define IDC_MAIN_LIST 1005

// Encrypt options 100
#define IDC_EO_PASSWORD 1000
#define IDC_EO_CONFIRM 2000
#define IDC_EO_METER 3000
#define IDC_EO_BITS 4000
#define IDC_EO_LEVEL 1025
#define IDC_EO_ALGORITHM 1026
#define IDC_EO_ADVANCED 1030
#define IDC_EO_ADVANCED_GROUP 1031
#define IDC_EO_TIMESTAMPS 1019
#define IDC_EO_ATTRIBUTES 1020
#define IDC_EO_CRCS 1021
#define IDC_EO_PATHS 1022
#define IDC_EO_FILE_NAME 1027
#define IDC_EO_ENCRYPT 1029

// Folder tree controls of dialogs 100 and 137
#define IDC_FOLDER_EDIT 1015
#define IDC_GO 1024
#define IDC_FOLDER_TREE 1023

// Password 103
#define IDC_PW_EDIT 1006
#define IDC_PW_METER 2000
#define IDC_PW_BITS 3000

// Progress 104 and 105
#define IDC_PR_STATUS 1003
#define IDC_PR_FILES_BAR 1008
#define IDC_PR_FILE_BAR 1009
#define IDC_PR_CANCEL 1010
#define IDC_PR_ANIMATION_AREA 1014
#define IDC_PR_ACTION 1028
#define IDC_PR_ANIMATION 100

// Extract 137
#define IDC_EX_DECRYPT 1013
#define IDC_EX_SELECTED 1017
#define IDC_EX_ALL 1018
#define IDC_EX_OVERWRITE 1019
#define IDC_EX_SKIP_OLDER 1020
#define IDC_EX_FOLDER_NAMES 1021

// New folder 138
#define IDC_NF_EDIT 1015

// Overwrite 160
#define IDC_OW_INTRO 1039
#define IDC_OW_NAME 1038
#define IDC_OW_QUESTION 1035
#define IDC_OW_INFO1 1036
#define IDC_OW_INFO2 1037
#define IDC_OW_YES 1032
#define IDC_OW_YES_TO_ALL 1033
#define IDC_OW_NO 3
#define IDC_OW_CANCEL 1034

// About box 170
#define IDC_AB_ICON 1100
#define IDC_AB_CAPTION 1101
#define IDC_AB_VERSION 1102
#define IDC_AB_NOTICE 1103
#define IDC_AB_BUILD 1104
