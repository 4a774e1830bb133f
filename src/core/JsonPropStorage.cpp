#include "core/JsonPropStorage.h"

namespace zest {

TJSONPropStorage::TJSONPropStorage(IFileSystem& fileSystem) : FFileSystem(fileSystem) {}

std::string TJSONPropStorage::ReadString(const std::string& name) const {
    for (const auto& [entry, text] : StoredValues)
        if (entry == name) return text;
    return {};
}

void TJSONPropStorage::WriteString(const std::string& name, const std::string& text) {
    for (auto& [entry, value] : StoredValues)
        if (entry == name) {
            value = text;
            return;
        }
    StoredValues.emplace_back(name, text);
}

// TODO(settings): reading and writing the file.
void TJSONPropStorage::Restore() {
    if (OnRestoreProperties) OnRestoreProperties();
}

void TJSONPropStorage::Save() {
    if (OnSaveProperties) OnSaveProperties();
}

}  // namespace zest
