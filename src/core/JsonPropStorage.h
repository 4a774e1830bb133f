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
    // Throws with a message naming the file when it is not a JSON object.
    void Restore();
    // Puts StoredValues into the document, raises the save event and writes
    // the file atomically. Throws when the file cannot be read or written; the
    // old file is then left as it was.
    void Save();

private:
    IFileSystem& FFileSystem;
};

}  // namespace zest
