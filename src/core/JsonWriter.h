// The settings file's written form.
#pragma once

#include <string>

#include "core/JsonDocument.h"

namespace zest {

// The text of a JSON number: integers exactly ("25"), other numbers in the
// form std::to_chars gives them, with the JSON library's shortest digits that
// read back to the same value ("2.5", "1e+300").
std::string JsonNumberText(const TJsonDocument& number);

// Writes a document. Formatted: two spaces of indentation per level, "{" and
// "[" end their line, one member per line as `"name" : value`, members
// separated by "," and CR LF, the closing bracket on its own line at the
// indentation of the line that opened it, "{}" and "[]" when empty, no line
// break after the last bracket. Unformatted: the same without line breaks and
// indentation. Strings come out as valid UTF-8: an invalid byte is written as
// U+FFFD. Works without recursion, so any depth that parsed can be written.
std::string FormatJson(const TJsonDocument& document, bool formatted = true);

}  // namespace zest
