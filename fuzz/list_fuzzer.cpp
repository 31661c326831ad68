// The index reader on whole archives: whatever the bytes, it returns, reports every failure or
// disagreement between records and count with one message, and lists only rows whose positions
// lie inside the file.
#include <cstdlib>
#include <string>

#include "archive/archive_job.h"
#include "archive/archive_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzScratch() + "list.tlk";
    FuzzCheck(WriteBytes(path, data, size), "cannot write the input", path);
    FuzzReporter reporter;
    const bool listed =
        ListArchive(ArchiveJob(), path.c_str(), kFuzzPassword,
                    int32_t(std::char_traits<char>::length(kFuzzPassword)), reporter);
    // A listing that read rows keeps them and may then say what is missing; records whose data
    // holds another size than they give are named in one message of their own.
    FuzzCheck(reporter.sizeMessages <= 1, "records of the wrong size reported twice");
    const uint32_t failures = reporter.messages - reporter.sizeMessages;
    FuzzCheck(listed ? failures <= 1 : failures == 1, "a listing reports exactly its failure");
    uint64_t previous = 0;
    // Rows are inserted at the top: the last row is the first record.
    for (auto it = reporter.rows.rbegin(); it != reporter.rows.rend(); ++it) {
        const uint64_t position = it->position;
        FuzzCheck(position >= 1024 && position < size && position > previous,
                  "row position outside the file or not rising", std::to_string(position));
        previous = position;
    }
    return 0;
}
