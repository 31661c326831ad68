// How the archive operations talk to whoever runs them: texts and bars of the progress view,
// messages, the overwrite question, the rows of a listing and the selection of a listing.
// Implemented by the Win32 progress dialogs and main window, by the console front end and by the
// tests' recording double. Calls come from the operation's worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class MessageIcon { Warning, Information };
struct Message;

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
    NotPacked,      // a file a pack leaves out and goes on without, counted for a closing summary
    SourceChanged,  // a file that changed while it was packed: stored as read, a failure
    Refused,        // a job not done for another reason (the archive in use, nothing to pack)
};

// A message met in one place and reported in another (where the job ends), its kind with it.
struct PendingMessage {
    MessageKind kind = MessageKind::Refused;
    std::string text;
};

// A message about one file or folder, its parts kept apart so that a front end may render them
// its own way: `what` holds one %s for the path, `reason` is the system's words for the error
// (empty when there are none).
struct PathMessage {
    MessageKind kind = MessageKind::InputOutput;
    const char* what = "%s";
    std::string path;
    std::string reason;
};

// The one text of a PathMessage: `what` with the path, then ": " and the reason.
inline std::string PathMessageText(const PathMessage& message) {
    std::string text = message.what;
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, message.path);
    if (!message.reason.empty())
        text += ": " + message.reason;
    return text;
}

// The icon a message of `kind` is shown with.
constexpr MessageIcon IconOf(MessageKind kind) {
    return kind == MessageKind::Note || kind == MessageKind::WrongKey ? MessageIcon::Information
                                                                      : MessageIcon::Warning;
}

// The overwrite question's answers; Closed is a prompt shut without an answer (taken as No).
enum class OverwriteAnswer { Closed, No, Yes, YesToAll, Cancel };

// One listed record as values, for every front end: the Windows list and the console's --long
// make their ten column texts of it (ui/shared/listing_columns.h), the console's table and JSON
// their own lines, and the overwrite question shows the incoming file's size and time.
struct ListRow {
    std::string storedName;  // as stored: \folder\name.ext, a backslash before each part
    // The type's description ("plain text document", ".ABC File") and its image (0: the default
    // icon); empty and 0 for a reporter that looks up no types.
    std::string typeText;
    int image = 0;
    uint32_t size = 0;
    uint32_t packed = 0;
    bool hasTime = false;
    uint64_t modified = 0;  // FILETIME: 100 ns steps since 1601-01-01 UTC
    bool hasCrc = false;
    uint32_t crc = 0;
    uint64_t position = 0;  // the record's offset in the archive: what a selection names
    // What else the archive stores; a column without it shows "(n/a)".
    bool compressed = false;
    bool hasAttributes = false;
    bool hasPaths = false;
    // What the listing can tell without decoding: the record lies past the header's count (an
    // add that did not finish: extraction and test leave it out), or its blocks restore another
    // size than `size` (damage: extraction and test stop at it).
    bool counted = true;
    bool sizeDiffers = false;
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
    // The name of the file at hand in full, before its status line is set (which a dialog may
    // show shortened).
    virtual void SetCurrentName(const std::string& /*name*/) {}

    // A failure or notice, with what it stands for. Shown by ShowMessage unless the front end
    // tells kinds apart.
    virtual void Report(MessageKind kind, const std::string& text) {
        ShowMessage(text, IconOf(kind));
    }
    // A message about one path, reported with its one text (PathMessageText).
    void ReportAbout(const PathMessage& message) { Report(message.kind, PathMessageText(message)); }
    // A message of the table (archive/message_table.h): reported as its Windows text unless the
    // front end shows it in its own words.
    virtual void ReportMessage(const Message& message);
    // Asked before an existing file is replaced; `storedName` is the record's relative name.
    virtual OverwriteAnswer AskOverwrite(const std::string& storedName) = 0;
    // The same question with the incoming file's size and time, for views that show them.
    virtual OverwriteAnswer AskOverwriteWith(const std::string& storedName,
                                             const ListRow& /*incoming*/) {
        return AskOverwrite(storedName);
    }

    // Listing: clears rows and images, adds an image for a type (returns its index or -1), takes
    // the archive's header once it is read, then each record as it is read (the Windows list
    // inserts it at the top), and shows the totals (the status bar's two parts). A reporter that
    // shows no types says so, and its rows come without (no lookups, no images).
    virtual void ClearListing() {}
    virtual int AddTypeImage(const std::string& /*iconFile*/, int /*iconIndex*/) { return -1; }
    virtual bool WantsTypes() { return true; }
    // An archive this program wrote without a file (a header counting 0, nothing after it)
    // lists as empty and valid for a front end that says so; the others report it as the
    // Windows program does ("Corrupt data File detected. Error code: 0").
    virtual bool EmptyArchiveIsValid() { return false; }
    virtual void ListedHeader(const ListedArchive& /*archive*/) {}
    virtual void InsertRowAtTop(const ListRow& /*row*/) {}
    virtual void SetListingTotals(const std::string& /*part0*/, const std::string& /*part1*/) {}

    // Extraction to a stream: a reporter that wants the restored bytes gets each file's bytes
    // in order instead of a file being written (the CRCs are checked as always).
    virtual bool WantsDecodedData() { return false; }
    virtual void DecodedData(const uint8_t* /*bytes*/, size_t /*length*/) {}

    // Selective extraction: the positions of the selected records (ListRow::position), in the
    // order they are restored.
    virtual std::vector<uint64_t> SelectedPositions() { return {}; }

  protected:
    // How a front end that does not tell kinds apart shows a message: at once, with the program
    // caption and an OK button. Only Report calls it: every message is reported with its kind.
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
};
