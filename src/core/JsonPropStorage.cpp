#include "core/JsonPropStorage.h"

#include <exception>
#include <stdexcept>

#include "core/JsonReader.h"
#include "core/JsonWriter.h"
#include "core/PathText.h"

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

namespace {

std::string Quoted(const std::filesystem::path& path) { return "\"" + PathText(path) + "\""; }

// Why the file at `path`, as `info` describes it, must be neither read nor
// written; empty when it may be.
std::string RefusalOf(const TFileInfo& info, const std::filesystem::path& path) {
    using TKind = TFileInfo::TKind;
    if (info.Kind == TKind::Other)
        return "The settings file " + Quoted(path) + " is not a regular file (it is " + info.What +
               "): it is not read, and the settings are not saved while the program runs.";
    if (info.Kind == TKind::Regular && info.Size > TJSONPropStorage::kMaxFileSize)
        return "The settings file " + Quoted(path) + " is too large (" + std::to_string(info.Size) +
               " bytes, at most " + std::to_string(TJSONPropStorage::kMaxFileSize) +
               "): it is not read, the program runs with the default settings, and the file is "
               "not overwritten.";
    return {};
}

std::string FrozenMessage(const std::filesystem::path& path) {
    return "The settings file " + Quoted(path) +
           " is read-only (its owner may not write it): the settings are read from it, but "
           "changes are not saved to it.";
}

// The document as the file holds it; an empty one when there is no file yet
// (a dangling link's target is made by the first save).
TJsonDocument OpenDocument(IFileSystem& fileSystem, const std::filesystem::path& fileName,
                           const TFileInfo& info, const TJsonSelection* selection = nullptr) {
    if (info.Kind != TFileInfo::TKind::Regular) return TJsonDocument::object();
    return ParseJsonDocument(fileSystem.ReadFile(fileName), fileName, selection);
}

}  // namespace

void TJSONPropStorage::Restore() {
    const TFileInfo info = FFileSystem.Examine(JSONFileName);
    std::string refusal = RefusalOf(info, JSONFileName);
    const bool frozen =
        refusal.empty() && info.Kind == TFileInfo::TKind::Regular && !info.OwnerWritable;
    // Until the file has been read, nothing may overwrite it.
    FRefusal = "The settings file " + Quoted(JSONFileName) + " could not be read.";
    FUnread = true;
    if (refusal.empty()) {
        // Only the entries are kept of what the file holds.
        TJsonSelection entries{{kApplicationMember, kFormMember}, {}};
        for (const auto& entry : StoredValues) entries.Names.push_back(entry.first);
        const TJsonDocument document = OpenDocument(FFileSystem, JSONFileName, info, &entries);
        if (const TJsonDocument* application = FindObject(document, kApplicationMember))
            if (const TJsonDocument* form = FindObject(*application, kFormMember))
                for (auto& [name, text] : StoredValues) {
                    const auto it = form->find(name);
                    if (it != form->end()) MemberText(*it, text);
                }
    }
    FUnread = !refusal.empty();
    if (frozen) refusal = FrozenMessage(JSONFileName);
    FRefusal = refusal;
    if (refusal.empty()) {
        if (OnRestoreProperties) OnRestoreProperties();
        return;
    }
    try {
        if (OnRestoreProperties) OnRestoreProperties();
    } catch (const std::exception& error) {
        throw std::runtime_error(refusal + "\n\n" + error.what());
    }
    throw std::runtime_error(refusal);
}

void TJSONPropStorage::Save() {
    if (!FRefusal.empty()) return;
    const TFileInfo info = FFileSystem.Examine(JSONFileName);
    if (std::string refusal = RefusalOf(info, JSONFileName); !refusal.empty())
        throw std::runtime_error(refusal);
    if (info.Kind == TFileInfo::TKind::Regular && !info.OwnerWritable)
        throw std::runtime_error(FrozenMessage(JSONFileName));
    TJsonDocument document = OpenDocument(FFileSystem, JSONFileName, info);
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
    // The folder may be missing: a fresh account, or deleted while running.
    const std::filesystem::path folder = JSONFileName.parent_path();
    if (!folder.empty() && !FFileSystem.DirectoryExists(folder))
        FFileSystem.CreateDirectory(folder);
    FFileSystem.WriteFileAtomic(JSONFileName, FormatJson(document, Formatted));
}

}  // namespace zest
