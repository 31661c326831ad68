#include "recording_reporter.h"

OverwriteAnswer RecordingReporter::AskOverwrite(const std::string& storedName) {
    askedFor.push_back(storedName);
    if (overwriteAnswers.empty()) return OverwriteAnswer::Closed;
    OverwriteAnswer a = overwriteAnswers.front();
    overwriteAnswers.pop_front();
    return a;
}

int RecordingReporter::AddTypeImage(const std::string&, int) {
    if (!imagesAvailable) return -1;
    return images++;
}

bool RecordingReporter::NextSelectedRow(int afterRow, int& row, std::string& position) {
    for (int index : selected) {
        if (index > afterRow && index < int(rows.size())) {
            row = index;
            position = rows[size_t(index)].columns[9];
            return true;
        }
    }
    return false;
}
