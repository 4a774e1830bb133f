// Helpers of the Windows tests: temporary folders, files, waiting for
// conditions while serving this thread's messages.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace zest::win::test {

// A fresh folder under the user's temporary folder, removed with its contents
// at the end of the test.
class TTempFolder {
public:
    explicit TTempFolder(const std::wstring& name);
    ~TTempFolder();
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

// The folder of the running test executable (the build's bin folder).
std::filesystem::path BinFolder();

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& data);

// Serves this thread's messages until the condition holds or the time is up;
// returns the condition's last value.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace zest::win::test
