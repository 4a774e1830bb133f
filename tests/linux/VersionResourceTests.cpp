// The version resource read back from real executables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ZestVersion.h"
#include "linux/ElfVersionResource.h"

namespace zest {
namespace {

// With no path given, the resource reads the running test binary, so the build must stamp this
// executable with the same ZEST_FILE_VERSION it compiles in.
TEST(ElfVersionResource, ReadsWhatTheBuildStampedIntoThisExecutable) {
    ElfVersionResource resource;
    EXPECT_EQ(resource.ReadString("FileVersion"), ZEST_FILE_VERSION);
    EXPECT_EQ(resource.ReadString("ProductName"), "");
    // Four dot-separated numbers.
    const std::string version = ZEST_FILE_VERSION;
    // Three dots separate four fields, as in 1.2.3.4.
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3);
}

#ifdef ZEST_APP_EXECUTABLE
TEST(ElfVersionResource, TheProgramCarriesTheStampedVersion) {
    ElfVersionResource resource(ZEST_APP_EXECUTABLE);
    EXPECT_EQ(resource.ReadString("FileVersion"), ZEST_FILE_VERSION);
}
#endif

TEST(ElfVersionResource, UnreadableOrForeignFilesAreClearErrors) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto text = dir / "zest-version-not-elf.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // loop reads it.
    std::ofstream(text) << "hello";
    for (const auto& path : {text, dir / "zest-version-missing"}) {
        try {
            // Construction and reading share the try block, so either step may throw.
            ElfVersionResource(path).ReadString("FileVersion");
            // Records the failure without leaving the test, so the other path and the removal
            // below still run.
            ADD_FAILURE() << "no error for " << path;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove(text);
}

// A valid ELF file lacking the note yields an empty string, not an exception.
TEST(ElfVersionResource, AnElfFileWithoutTheNoteHasNoEntry) {
    EXPECT_EQ(ElfVersionResource("/bin/true").ReadString("FileVersion"), "");
}

}  // namespace
}  // namespace zest
