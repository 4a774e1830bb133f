// Reading and writing the JSON documents of the settings store.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/PathText.h"

namespace zest {

// Members keep the order in which the file lists them.
using TJsonDocument = nlohmann::ordered_json;

// The deepest nesting of objects and arrays that a settings file may hold.
constexpr int kMaxJsonDepth = 256;

// The part of a document that a reader needs: the members named in Names
// (scalars only) of the object reached through the object members named in
// Path.
struct TJsonSelection {
    std::vector<std::string> Path;
    std::vector<std::string> Names;
};

// Parses a settings file's text: comments and a leading UTF-8 byte-order mark
// are accepted, the top level must be an object, and objects and arrays may
// be nested kMaxJsonDepth levels deep. Throws
// std::runtime_error naming `fileName` otherwise. Given a selection, the
// whole text is checked but only the selected members are kept (a restore
// needs no more, and a file of many members costs no memory for them).
TJsonDocument ParseJsonDocument(const std::string& text, const std::filesystem::path& fileName,
                                const TJsonSelection* selection = nullptr);

// The two readers behind ParseJsonDocument, apart for the tests that compare
// them. The quick one reads a selection without converting what it drops; it
// answers false, leaving `document` as it was, on any error and on a few rare
// forms that it leaves to the full one, the JSON library's parser. When it
// answers true, the full one keeps the same document.
bool ReadJsonSelectionQuickly(const std::string& text, const TJsonSelection& selection,
                              TJsonDocument& document);
TJsonDocument ParseJsonDocumentFully(const std::string& text, const std::filesystem::path& fileName,
                                     const TJsonSelection* selection = nullptr);

// The text of a JSON number: integers exactly ("25"), other numbers in their
// shortest form that reads back to the same value ("2.5", "1e+300").
std::string JsonNumberText(const TJsonDocument& number);

// Writes a document. Formatted: two spaces of indentation per level, "{" and
// "[" end their line, one member per line as `"name" : value`, members
// separated by "," and CR LF, the closing bracket on its own line at the
// indentation of the line that opened it, "{}" and "[]" when empty, no line
// break after the last bracket. Unformatted: the same without line breaks and
// indentation. Strings come out as valid UTF-8: an invalid byte is written as
// U+FFFD. Works without recursion, so any depth that parsed can be written.
std::string FormatJson(const TJsonDocument& document, bool formatted = true);

// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);

// True when `text` is well-formed UTF-8: no overlong forms, surrogates or
// code points above U+10FFFF.
bool IsUtf8(const std::string& text);

}  // namespace zest
