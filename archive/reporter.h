// How the archive operations talk to whoever runs them: texts and bars of the progress view,
// messages, the overwrite question, the rows of a listing and the selection of a listing.
// Implemented by the Win32 progress dialogs and main window, by the console front end and by the
// tests' recording double. Calls come from the operation's worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class MessageIcon { Warning, Information };

// What a message stands for: the outcome a run takes from it (its exit status) and the icon it is
// shown with. The text is only shown; no outcome is ever read back from it.
enum class MessageKind {
    Note,                 // told, and the job's outcome is left alone
    WrongKey,             // the password does not open the archive (shown as information)
    IncompatibleVersion,  // an archive of another version or kind
    UnknownAlgorithm,     // a cipher id this program does not know
    PasswordRule,         // a password the length rule refuses
    Damaged,              // corrupt data, a CRC mismatch, an unsafe stored name
    DamageSummary,        // said once of the whole archive: records and count disagree, bad files
    InputOutput,          // a file or folder that cannot be opened, read or written
    FormatLimit,          // more than the format can hold (4 GB, 255 characters)
    NoMemory,
    NotPacked,  // a file a pack leaves out and goes on without, counted for a closing summary
    Refused,    // a job not done for another reason (the archive in use, nothing to pack)
};

// The icon a message of `kind` is shown with.
constexpr MessageIcon IconOf(MessageKind kind) {
    return kind == MessageKind::Note || kind == MessageKind::WrongKey ? MessageIcon::Information
                                                                      : MessageIcon::Warning;
}

// The overwrite question's answers; Closed is a prompt shut without an answer (taken as No).
enum class OverwriteAnswer { Closed, No, Yes, YesToAll, Cancel };

// One listed record: the ten column texts (name, type, modified, size, ratio, packed, CRC,
// attributes, path, position), its type image and the sort key of its modified time.
struct ListRow {
    std::string columns[10];
    int image = 0;
    uint32_t itemData = 0;
};

// One listed record's values, for front ends that lay out a listing of their own.
struct ListedRecord {
    std::string_view storedName;  // as stored: \folder\name.ext, a backslash before each part
    uint32_t size = 0;
    uint32_t packed = 0;
    bool hasTime = false;
    uint64_t modified = 0;  // FILETIME: 100 ns steps since 1601-01-01 UTC
    bool hasCrc = false;
    uint32_t crc = 0;
    uint64_t position = 0;
};

// The archive's header as a listing reads it.
struct ListedArchive {
    uint32_t algorithm = 0;  // the cipher's id
    int32_t attributes = 0;  // the option flags (PKG_ATTR_*)
    uint32_t fileCount = 0;  // as the header announces it
};

class JobReporter {
  public:
    virtual ~JobReporter() = default;

    // Progress view: action line ("Adding:"), status line (a path, already shortened), the
    // files bar's range and the current file's bar (0..100).
    virtual void SetActionText(const std::string& /*text*/) {}
    virtual void SetStatusText(const std::string& /*text*/) {}
    virtual void SetFilesRange(uint32_t /*maximum*/) {}
    virtual void SetFileBar(int /*percent*/) {}

    // How a front end that does not tell kinds apart shows a message: at once, with the
    // program caption and an OK button.
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
    // A failure or notice, with what it stands for. Shown by ShowMessage unless the front end
    // tells kinds apart.
    virtual void Report(MessageKind kind, const std::string& text) {
        ShowMessage(text, IconOf(kind));
    }
    // Asked before an existing file is replaced; `storedName` is the record's relative name.
    virtual OverwriteAnswer AskOverwrite(const std::string& storedName) = 0;
    // The same question with the incoming file's size and time, for views that show them.
    virtual OverwriteAnswer AskOverwriteWith(const std::string& storedName,
                                             const ListedRecord& /*incoming*/) {
        return AskOverwrite(storedName);
    }

    // Listing: clears rows and images, adds an image for a type (returns its index or -1),
    // inserts a row at the top, shows the totals (the status bar's two parts).
    virtual void ClearListing() {}
    virtual int AddTypeImage(const std::string& /*iconFile*/, int /*iconIndex*/) { return -1; }
    virtual void InsertRowAtTop(const ListRow& /*row*/) {}
    virtual void SetListingTotals(const std::string& /*part0*/, const std::string& /*part1*/) {}
    // The same listing as values: the header once it is read, then each record as it is read.
    // A reporter that lays out its own rows says so, and gets no ListRow (nor type lookups).
    virtual bool WantsListRows() { return true; }
    virtual void ListedHeader(const ListedArchive& /*archive*/) {}
    virtual void ListedRecordRead(const ListedRecord& /*record*/) {}

    // Extraction to a stream: a reporter that wants the restored bytes gets each file's bytes
    // in order instead of a file being written (the CRCs are checked as always).
    virtual bool WantsDecodedData() { return false; }
    virtual void DecodedData(const uint8_t* /*bytes*/, size_t /*length*/) {}

    // Selective extraction: how many rows are selected, and the next selected row after
    // `afterRow` (-1 for the first) with its position text (column 9). False when none is left.
    virtual uint32_t SelectedRowCount() { return 0; }
    virtual bool NextSelectedRow(int /*afterRow*/, int& /*row*/, std::string& /*position*/) {
        return false;
    }
};
