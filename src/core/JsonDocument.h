// The JSON document of the settings store, as core/JsonReader.h reads it and
// core/JsonWriter.h writes it.
#pragma once

#include <nlohmann/json.hpp>

namespace zest {

// Members keep the order in which the file lists them.
using TJsonDocument = nlohmann::ordered_json;

// The deepest nesting of objects and arrays that a settings file may hold.
constexpr int kMaxJsonDepth = 256;

}  // namespace zest
