#include "ui/shared/folder_paths.h"

std::string JoinNewFolderPath(const std::string& folderText, const std::string& name) {
    std::string path = folderText;
    if (path.empty() || (path.back() != '\\' && path.back() != '/'))
        path += '\\';
    return path + name + '\\';
}

std::string ExtractFolderFromText(const std::string& text, size_t maximum) {
    std::string folder = text;
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    // The folder value holds 255 characters: keep its trailing backslash, which the extractor
    // relies on, over the last character of a too-long text.
    if (folder.size() > maximum && maximum > 0) {
        folder.resize(maximum);
        folder.back() = '\\';
    }
    return folder;
}
