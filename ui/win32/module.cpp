/*
 * Holds the module handle that resources are loaded from and registers the common control classes.
 */
#include "ui/win32/module.h"

#include "ui/win32/win32.h"

namespace {
HINSTANCE module;
}

HINSTANCE AppModule() {
    // Until SetAppModule stores a handle, this falls back to the executable that started the
    // process.
    return module ? module : GetModuleHandleA(nullptr);
}

void SetAppModule(HINSTANCE instance) {
    module = instance;
}

void InitCommonControlsOnce() {
    static const bool done = [] {
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES |
                                                       ICC_PROGRESS_CLASS | ICC_ANIMATE_CLASS |
                                                       ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
        return InitCommonControlsEx(&init) != FALSE;
    }();
    (void)done;
}
