#include "core/JsonPropStorage.h"

#include <algorithm>
#include <cstdio>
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

TJSONPropStorage::TJSONPropStorage(IFileSystem& fileSystem, const IClock& clock)
    : FFileSystem(fileSystem), FClock(clock) {}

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

bool TJSONPropStorage::Holds(const std::string& name) const {
    for (const auto& entry : StoredValues)
        if (entry.first == name) return true;
    return false;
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

// A message as a sentence of a longer text.
std::string Sentence(std::string text) {
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

}  // namespace

std::filesystem::path TJSONPropStorage::KeptAsideName(const std::filesystem::path& file,
                                                      const IClock::TLocalTime& time, int number) {
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, ".bad-%04d%02d%02d-%02d%02d%02d", time.Year, time.Month,
                  time.Day, time.Hour, time.Minute, time.Second);
    std::string suffix = stamp;
    if (number > 1) suffix += "-" + std::to_string(number);
    std::filesystem::path kept = file;
    kept += PathFromText(suffix);
    return kept;
}

void TJSONPropStorage::Restore() {
    const TFileInfo info = FFileSystem.Examine(JSONFileName);
    std::string problem = RefusalOf(info, JSONFileName);
    const bool regular = info.Kind == TFileInfo::TKind::Regular;
    const bool frozen = problem.empty() && regular && !info.OwnerWritable;
    // Until the file has been read, nothing may overwrite it.
    FRefusal = "The settings file " + Quoted(JSONFileName) + " could not be read.";
    FTrouble = problem.empty() ? TTrouble::None : TTrouble::Refused;
    FUnread = !problem.empty();
    FReadText.reset();
    std::erase_if(StoredValues, [this](const auto& entry) {
        return std::find(OptionalNames.begin(), OptionalNames.end(), entry.first) !=
               OptionalNames.end();
    });
    if (problem.empty() && regular) {
        std::string text;
        try {
            text = FFileSystem.ReadFile(JSONFileName);
        } catch (const std::exception& error) {
            FTrouble = TTrouble::Unreadable;
            problem = Sentence(error.what()) +
                      " Zestwatch runs with its default settings and does not write the file "
                      "while it cannot be read.";
        }
        if (FTrouble == TTrouble::None) {
            // Only the entries are kept of what the file holds.
            TJsonSelection entries{{kApplicationMember, kFormMember}, {}};
            for (const auto& entry : StoredValues) entries.Names.push_back(entry.first);
            entries.Names.insert(entries.Names.end(), OptionalNames.begin(), OptionalNames.end());
            try {
                const TJsonDocument document = ParseJsonDocument(text, JSONFileName, &entries);
                if (const TJsonDocument* application = FindObject(document, kApplicationMember))
                    if (const TJsonDocument* form = FindObject(*application, kFormMember)) {
                        for (auto& [name, value] : StoredValues) {
                            const auto it = form->find(name);
                            if (it != form->end()) MemberText(*it, value);
                        }
                        for (const std::string& name : OptionalNames) {
                            const auto it = form->find(name);
                            std::string value;
                            if (it != form->end() && MemberText(*it, value))
                                StoredValues.emplace_back(name, std::move(value));
                        }
                    }
                FReadText = std::move(text);
            } catch (const std::exception& error) {
                FTrouble = frozen ? TTrouble::Refused : TTrouble::NotValid;
                problem = text.empty() ? "The settings file " + Quoted(JSONFileName) + " is empty."
                                       : Sentence(error.what());
                if (frozen)
                    problem +=
                        " Zestwatch runs with its default settings; the file is read-only (its "
                        "owner may not write it), so changes are not saved to it.";
                else
                    problem +=
                        " Zestwatch runs with its default settings; your first change "
                        "keeps this file as " +
                        PathText(JSONFileName.filename()) +
                        ".bad-YYYYMMDD-HHMMSS beside it and starts a new one.";
            }
        }
        FUnread = FTrouble != TTrouble::None;
    }
    if (frozen && FReadText) {
        FTrouble = TTrouble::Refused;
        problem = FrozenMessage(JSONFileName);
    }
    FRefusal = FTrouble == TTrouble::Refused ? problem : std::string();
    if (problem.empty()) {
        if (OnRestoreProperties) OnRestoreProperties();
        return;
    }
    try {
        if (OnRestoreProperties) OnRestoreProperties();
    } catch (const std::exception& error) {
        throw std::runtime_error(problem + "\n\n" + error.what());
    }
    throw std::runtime_error(problem);
}

void TJSONPropStorage::Save() { Write(nullptr); }

bool TJSONPropStorage::WriteBack() {
    if (FTrouble != TTrouble::None) return false;
    return Write(&FReadText);
}

bool TJSONPropStorage::Write(const std::optional<std::string>* expected) {
    if (!FRefusal.empty()) return false;
    const TFileInfo info = FFileSystem.Examine(JSONFileName);
    const bool regular = info.Kind == TFileInfo::TKind::Regular;
    if (std::string refusal = RefusalOf(info, JSONFileName); !refusal.empty()) {
        if (expected) return false;
        throw std::runtime_error(refusal);
    }
    std::optional<std::string> text;
    if (regular) {
        try {
            text = FFileSystem.ReadFile(JSONFileName);
        } catch (const std::exception& error) {
            if (expected) return false;
            throw std::runtime_error(Sentence(error.what()) +
                                     " Zestwatch does not write a settings file it cannot read, "
                                     "so the settings are not saved.");
        }
    }
    if (expected && text != *expected) return false;
    if (regular && !info.OwnerWritable) {
        if (expected) return false;
        throw std::runtime_error(FrozenMessage(JSONFileName));
    }
    TJsonDocument document = TJsonDocument::object();
    // A file the restore could not use, and that still cannot be used, goes
    // aside; one that has been made good meanwhile is used as it is.
    bool putAside = false;
    if (text) {
        try {
            document = ParseJsonDocument(*text, JSONFileName);
        } catch (const std::exception&) {
            if (FTrouble == TTrouble::None || expected) throw;
            putAside = true;
        }
    }
    TJsonDocument& form = ObjectMember(ObjectMember(document, kApplicationMember), kFormMember);
    for (const auto& [name, value] : StoredValues) SetStringMember(form, name, value);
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
    if (putAside) PutAside();
    // Nothing of the old file is lost from here on: it is in use or aside.
    FTrouble = TTrouble::None;
    const std::string data = FormatJson(document, Formatted);
    if (expected) return FFileSystem.WriteFileIfUnchanged(JSONFileName, data, *expected);
    FFileSystem.WriteFileAtomic(JSONFileName, data);
    return true;
}

void TJSONPropStorage::PutAside() {
    // A name taken since the first try (another start, within the same
    // second) moves on to the next number; a hundred is far beyond need.
    constexpr int kNames = 100;
    const IClock::TLocalTime time = FClock.LocalTime();
    for (int number = 1; number <= kNames; ++number)
        if (FFileSystem.RenameIfFree(JSONFileName, KeptAsideName(JSONFileName, time, number)))
            return;
    throw std::runtime_error("The settings file " + Quoted(JSONFileName) +
                             " cannot be put aside: the names " +
                             Quoted(KeptAsideName(JSONFileName, time)) + " to " +
                             Quoted(KeptAsideName(JSONFileName, time, kNames)) +
                             " are all taken, so the settings are not saved.");
}

}  // namespace zest
