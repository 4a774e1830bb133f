// Reading the settings file's JSON text.
#pragma once

#include <string>
#include <vector>

#include "core/JsonDocument.h"
#include "ports/Path.h"

namespace zest {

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
TJsonDocument ParseJsonDocument(const std::string& text, const TPath& fileName,
                                const TJsonSelection* selection = nullptr);

}  // namespace zest
