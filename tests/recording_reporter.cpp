/*
 * Plays the user's part for an archive operation, giving answers the test queued beforehand and
 * noting what was asked.
 */
#include "recording_reporter.h"

OverwriteAnswer RecordingReporter::AskOverwrite(const std::string& storedName) {
    askedFor.push_back(storedName);
    if (overwriteAnswers.empty())
        return OverwriteAnswer::Closed;
    OverwriteAnswer a = overwriteAnswers.front();
    overwriteAnswers.pop_front();
    return a;
}

int RecordingReporter::AddTypeImage(const std::string&, int) {
    if (!imagesAvailable)
        return -1;
    // Counting starts at 1, so the first image gets index 1.
    return images++;
}

std::vector<uint64_t> RecordingReporter::SelectedPositions() {
    std::vector<uint64_t> positions;
    for (int index : selected) {
        // Indices outside the current rows are dropped.
        if (index >= 0 && index < int(rows.size()))
            positions.push_back(rows[size_t(index)].position);
    }
    return positions;
}
