// The files of tests/data, for the settings store's tests.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace zest::test {

// The bytes of a file of tests/data, unchanged.
inline std::string ReadTestData(const std::string& name) {
    const std::string path = std::string(ZEST_TEST_DATA_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing test data " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zest::test
