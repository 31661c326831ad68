// The main window (dialog 102): the ten-column list of the open archive with its file-type
// icons, the toolbar, menu and status bar, the first job of a command-line run, every command,
// dropped archives, files and folders, and sorting by any column. Its handles are process-wide
// because the jobs fill the list.
#pragma once

#include "ui/win32/win32.h"

#include <cstdint>
#include <vector>

#include "archive/job_values.h"
#include "archive/reporter.h"

extern HWND hMainWnd, hMainList, hMainStatus, hMainToolbar;
extern HIMAGELIST hMainImages;

// Sort state, kept between archives: the column (-1 none) and direction (1 ascending, 2
// descending, -1 before the first click).
extern int SortColumn, SortDirection;

// Sent by the jobs on the worker thread, so that the list and its images change, and are read,
// on the window's own thread: add the small icon in lParam (the result is its index, -1 on
// failure); empty the list, its queued rows and its images (image 0 is then icon 112 again);
// insert every queued row now; fill the std::vector<uint64_t> in lParam with the selected rows'
// positions.
inline constexpr UINT kMainAddTypeImage = WM_APP + 20;
inline constexpr UINT kMainClearListing = WM_APP + 21;
inline constexpr UINT kMainFlushRows = WM_APP + 22;
inline constexpr UINT kMainSelectedPositions = WM_APP + 23;

// The listing's rows reach the list in batches: the job queues each row from its thread, and the
// window inserts the queued rows at the top, newest first, on its timer (and at kMainFlushRows)
// with redrawing off. A row of a stopped job, or with no main window, is dropped (false).
bool QueueListRow(const ListRow& row, const JobControl* job);

// The records of the rows selected in the list, from the top, as their positions in the
// archive; none without a main window. Callable from any thread.
std::vector<uint64_t> SelectedPositions();

// Runs the main window modally with no owner; returns when it closes.
INT_PTR RunMainWindow();
