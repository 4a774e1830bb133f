// Settings files for the store's tests.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace zest::test {

// A settings document whose entries are `members` (JSON member text, e.g.
// R"("focus_time": "90")") at their place under TApplication/MainZestwatch.
inline std::string NestedSettings(const std::string& members) {
    return R"({"TApplication": {"MainZestwatch": {)" + members + "}}}";
}

// The bytes of a file of tests/data, unchanged.
inline std::string ReadTestData(const std::string& name) {
    const std::string path = std::string(ZEST_TEST_DATA_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing test data " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zest::test
