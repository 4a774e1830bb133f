#include "core/JsonPropStorage.h"

#include <exception>

#include "core/JsonDocument.h"

namespace zest {
namespace {

// Where the entries live: "TApplication" / "MainZestwatch".
constexpr const char* kApplicationMember = "TApplication";
constexpr const char* kFormMember = "MainZestwatch";

const TJsonDocument* FindObject(const TJsonDocument& parent, const char* name) {
    const auto it = parent.find(name);
    return it != parent.end() && it->is_object() ? &*it : nullptr;
}

// The object member `name` of `parent`: made at the end when missing,
// replaced in place by an empty object when it holds anything else.
TJsonDocument& ObjectMember(TJsonDocument& parent, const char* name) {
    auto it = parent.find(name);
    if (it == parent.end()) return parent[name] = TJsonDocument::object();
    if (!it->is_object()) *it = TJsonDocument::object();
    return *it;
}

// A string member replaces its text in place; any other member makes way for
// a string at the end of the object.
void SetStringMember(TJsonDocument& object, const std::string& name, const std::string& text) {
    auto it = object.find(name);
    if (it != object.end() && it->is_string()) {
        *it = text;
        return;
    }
    if (it != object.end()) object.erase(it);
    object[name] = text;
}

// The text an entry takes from a member; false when the member counts as
// absent (objects, arrays and null carry no text of a value).
bool MemberText(const TJsonDocument& member, std::string& text) {
    if (member.is_string()) {
        text = member.get<std::string>();
        return true;
    }
    if (member.is_number()) {
        text = JsonNumberText(member);
        return true;
    }
    if (member.is_boolean()) {
        text = member.get<bool>() ? "True" : "False";
        return true;
    }
    return false;
}

}  // namespace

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

// The document as the file holds it; an empty one when there is no file.
static TJsonDocument OpenDocument(IFileSystem& fileSystem, const std::filesystem::path& fileName) {
    if (!fileSystem.FileExists(fileName)) return TJsonDocument::object();
    return ParseJsonDocument(fileSystem.ReadFile(fileName), fileName);
}

void TJSONPropStorage::Restore() {
    const TJsonDocument document = OpenDocument(FFileSystem, JSONFileName);
    if (const TJsonDocument* application = FindObject(document, kApplicationMember))
        if (const TJsonDocument* form = FindObject(*application, kFormMember))
            for (auto& [name, text] : StoredValues) {
                const auto it = form->find(name);
                if (it != form->end()) MemberText(*it, text);
            }
    if (OnRestoreProperties) OnRestoreProperties();
}

void TJSONPropStorage::Save() {
    TJsonDocument document = OpenDocument(FFileSystem, JSONFileName);
    TJsonDocument& form = ObjectMember(ObjectMember(document, kApplicationMember), kFormMember);
    for (const auto& [name, text] : StoredValues) SetStringMember(form, name, text);
    // The save event only refills the table; what it sets is written by the
    // next save. A failure while it gathers the values does not stop the save.
    if (OnSaveProperties) {
        try {
            OnSaveProperties();
        } catch (const std::exception&) {
        }
    }
    FFileSystem.WriteFileAtomic(JSONFileName, FormatJson(document, Formatted));
}

}  // namespace zest
