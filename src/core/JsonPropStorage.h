// The settings store: nine named texts moved between memory and a JSON file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ports/System.h"

namespace zest {

class TJSONPropStorage {
public:
    explicit TJSONPropStorage(IFileSystem& fileSystem);

    std::filesystem::path JSONFileName;
    bool Formatted = true;
    // Name and text of every entry, in table order.
    std::vector<std::pair<std::string, std::string>> StoredValues;

    std::function<void()> OnRestoreProperties;
    std::function<void()> OnSaveProperties;

    // The text of an entry; the empty text for an absent one.
    std::string ReadString(const std::string& name) const;
    // Sets an entry's text, appending an absent one.
    void WriteString(const std::string& name, const std::string& text);

    // Reads the file into StoredValues, then raises the restore event.
    // Throws with a message naming the file when it is not a JSON object (the
    // event is not raised then). A file that must not be written (not a
    // regular file, larger than kMaxFileSize, or read-only for its owner) is
    // refused: the event is raised, with the start texts unless the file is
    // only read-only, and then the restore throws saying why; an error of the
    // event's handler is thrown together with that reason.
    void Restore();
    // Puts StoredValues into the document, raises the save event and writes
    // the file atomically, making its folder first when it is missing. Throws
    // when the file cannot be read or written, or is no longer a file it may
    // write; the old file is then left as it was. After a restore that could
    // not read the file or refused it, a save writes nothing and reports
    // nothing (the restore has said why).
    void Save();

    // Files larger than this are neither read nor written.
    static constexpr uint64_t kMaxFileSize = 1024 * 1024;

    // Why saves are skipped; empty while they write.
    const std::string& Refusal() const { return FRefusal; }
    // The last restore refused the file without reading it: the entries hold
    // their start texts, not what the user has.
    bool Unread() const { return FUnread; }

private:
    IFileSystem& FFileSystem;
    std::string FRefusal;
    bool FUnread = false;
};

}  // namespace zest
