// Arbitrary bytes as the settings file, through a restore and the save at
// exit, with every port faked. Fails (aborts) when:
// - anything but a std::runtime_error with a non-empty UTF-8 message escapes;
// - a failed save, or a save after a restore that refused the file, changed
//   the file; a save after a restore that found it not valid did not keep it
//   aside byte for byte;
// - a saved file is not strict JSON ending with "}", does not restore as the
//   first file did (without error, or with the same entries that do not
//   convert, whose texts the save keeps), or does not save again to the same
//   bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/JsonDocument.h"
#include "core/Utf8.h"
#include "support/TestWorld.h"

namespace {

using zest::test::TTestWorld;

[[noreturn]] void Fail(const char* why, const std::string& detail = {}) {
    std::fprintf(stderr, "settings fuzz: %s %s\n", why, detail.c_str());
    std::abort();
}

// Runs a step; true when it succeeded, false when it failed as it may, with
// its message in `failure`.
template <typename Step>
bool Attempt(Step&& step, std::string& failure) {
    try {
        step();
        return true;
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        if (message.empty()) Fail("a failure without a message");
        if (!zest::IsUtf8(message)) Fail("a message that is not UTF-8:", message);
        failure = message;
        return false;
    } catch (const std::exception& error) {
        Fail("an unexpected exception:", error.what());
    } catch (...) {
        Fail("an unknown exception");
    }
}

// What a restore and the save at exit did.
struct TRoundTrip {
    bool Restored = false;
    std::string RestoreFailure;  // the restore's message when it failed
    bool Refused = false;        // the restore refused the file: saves leave it
    bool PutAside = false;       // not valid: the save kept it aside, as it was
    bool Saved = false;
    std::string Written;  // the file after the save
};

// Restores `content` and saves as the program does at exit.
TRoundTrip RestoreAndSave(const std::string& content) {
    TTestWorld w;
    const auto file = w.SettingsFile();
    w.Sys.FileSystem.Directories.insert(file.Parent());
    w.Sys.FileSystem.Files[file] = content;
    w.Main.ZestSettings.JSONFileName = file;
    TRoundTrip trip;
    trip.Restored = Attempt([&] { w.Main.ZestSettings.Restore(); }, trip.RestoreFailure);
    trip.Refused = !w.Main.ZestSettings.Refusal().empty();
    const bool notValid =
        w.Main.ZestSettings.Trouble() == zest::TJSONPropStorage::TTrouble::NotValid;
    std::string saveFailure;
    trip.Saved = Attempt(
        [&] {
            w.Main.ZestSettingsSaveProperties();
            w.Main.ZestSettings.Save();
        },
        saveFailure);
    trip.Written = w.Sys.FileSystem.Files.at(file);
    if (notValid && trip.Saved) {
        const auto aside = zest::TJSONPropStorage::KeptAsideName(file, w.MainUi.Clock.Local);
        const auto& files = w.Sys.FileSystem.Files;
        if (!files.count(aside) || files.at(aside) != content)
            Fail("a file that is not valid was not kept aside as it was");
        trip.PutAside = true;
    }
    if ((!trip.Saved || trip.Refused) && trip.Written != content)
        Fail("a failed or refused save changed the file");
    return trip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    const TRoundTrip first = RestoreAndSave(content);
    if (!first.Saved || first.Refused) return 0;
    const std::string& written = first.Written;

    if (written.empty() || written.back() != '}') Fail("a saved file not ending with }");
    try {
        // Strict: no comments, no byte-order mark.
        if (!zest::TJsonDocument::parse(written, nullptr, true, false).is_object())
            Fail("a saved file that is not an object");
    } catch (const std::exception& error) {
        Fail("a saved file that is not JSON:", error.what());
    }

    const TRoundTrip second = RestoreAndSave(written);
    // A file kept aside was replaced by one of the start texts, which restores.
    if (first.PutAside
            ? !second.Restored
            : second.Restored != first.Restored || second.RestoreFailure != first.RestoreFailure)
        Fail("a saved file that restores otherwise:", second.RestoreFailure);
    if (!second.Saved) Fail("a saved file that does not save again");
    if (second.Written != written) Fail("a second save that differs from the first");
    return 0;
}
