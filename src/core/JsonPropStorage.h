// The settings store: nine named texts moved between memory and a JSON file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ports/System.h"
#include "ports/Toolkit.h"

namespace zest {

class TJSONPropStorage {
public:
    // The clock names a file put aside (its local time).
    TJSONPropStorage(IFileSystem& fileSystem, const IClock& clock);

    std::filesystem::path JSONFileName;
    bool Formatted = true;
    // Name and text of every entry, in table order.
    std::vector<std::pair<std::string, std::string>> StoredValues;
    // Entries that StoredValues holds only while the user has them: the
    // restore adds each one the file holds and removes the others; the
    // handlers add one the user sets.
    std::vector<std::string> OptionalNames;

    std::function<void()> OnRestoreProperties;
    std::function<void()> OnSaveProperties;

    // The text of an entry; the empty text for an absent one.
    std::string ReadString(const std::string& name) const;
    // Sets an entry's text, appending an absent one.
    void WriteString(const std::string& name, const std::string& text);
    // Whether StoredValues holds the entry.
    bool Holds(const std::string& name) const;

    // Reads the file into StoredValues, then raises the restore event. When
    // the file cannot be used, the event is raised with the start texts (or,
    // for a read-only file that reads, with its entries) and then the restore
    // throws, naming the file, what is wrong and what the saves will do (see
    // Trouble); an error of the event's handler is thrown together with it.
    void Restore();
    // Puts StoredValues into the document, raises the save event and writes
    // the file atomically, making its folder first when it is missing. Throws
    // when the file cannot be read or written, or is no longer a file it may
    // write; the old file is then left as it was. After a restore that
    // refused the file (not a regular file, too large, read-only) a save
    // writes nothing and reports nothing: the restore has said why. After a
    // restore that found the file not valid, the save looks again: a file
    // that now reads is merged into as usual; one that still does not is
    // renamed aside (KeptAsideName) and a new file is written.
    void Save();
    // The write-back of an instance that ends at once: Save, but only while
    // the file still holds what the restore read (compared again right
    // before the rename), so that a newer change of the file is never
    // replaced. Returns false, writing nothing, when the file changed, or
    // when the restore did not read it.
    bool WriteBack();

    // Files larger than this are neither read nor written.
    static constexpr uint64_t kMaxFileSize = 1024 * 1024;

    // What kept the last restore from using the file.
    enum class TTrouble {
        None,
        Refused,     // not a regular file, too large or read-only: never written
        NotValid,    // empty or not a JSON object: put aside by the next save
        Unreadable,  // could not be read: never replaced while it cannot be read
    };
    TTrouble Trouble() const { return FTrouble; }
    // Why saves are skipped; empty while they write.
    const std::string& Refusal() const { return FRefusal; }
    // The last restore did not take the entries from the file: they hold
    // their start texts, not what the user has.
    bool Unread() const { return FUnread; }

    // The name a file that is not valid is given beside itself for the local
    // time `time` ("settings.json.bad-20240131-093005"); a `number` above 1
    // is appended ("-2") when the first name is taken.
    static std::filesystem::path KeptAsideName(const std::filesystem::path& file,
                                               const IClock::TLocalTime& time, int number = 1);

private:
    // The save; with `expected`, only while the file holds that text
    // (nullopt: no file).
    bool Write(const std::optional<std::string>* expected);
    // Renames the file aside under the first free KeptAsideName.
    void PutAside();

    IFileSystem& FFileSystem;
    const IClock& FClock;
    std::string FRefusal;
    bool FUnread = false;
    TTrouble FTrouble = TTrouble::None;
    // What the restore read; nullopt when there was no file.
    std::optional<std::string> FReadText;
};

}  // namespace zest
