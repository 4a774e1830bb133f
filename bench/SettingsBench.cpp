// The settings file at its limits, on real files: the restore of a file of
// the largest size that is read (1 MiB, in the shapes that cost the most),
// which must take at most 30 ms in every shape, and the refusal of a 100 MB
// file, which must cost no more than a look at its size (no read, no memory).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "linux/LinuxFileSystem.h"
#include "support/TestWorld.h"

namespace {

using namespace zest;
using namespace zest::test;
namespace fs = std::filesystem;

// A temporary folder for one benchmark's file.
class TBenchFolder {
public:
    TBenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "zest-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) FPath = pattern;
    }
    ~TBenchFolder() {
        std::error_code ignored;
        fs::remove_all(FPath, ignored);
    }
    fs::path File() const { return FPath / "settings.json"; }

private:
    fs::path FPath;
};

// The nine entries, and `filler` as another member of the same object, the
// whole padded with blanks to exactly `size` bytes.
std::string SettingsOfSize(size_t size, const std::string& filler) {
    std::string text =
        R"({"TApplication": {"MainZestwatch": {"winkey": "VK_LMENU", "hot_corner_active": "-1",)"
        R"( "prevent_sleep": "0", "run_on_startup": "0", "focus_time": "25", "short_break": "5",)"
        R"( "long_break": "15", "hot_corner_size": "20", "hot_corner_delay": "200", )" +
        filler + "}}}";
    text.resize(size, ' ');
    return text;
}

// Shapes of a 1 MiB file: one long text, many members, many numbers, many
// members whose names and texts hold escapes, and one entry given many times
// (each time it is converted and replaces the last).
std::string FillerOfShape(int shape, size_t room) {
    std::string filler;
    switch (shape) {
        case 0:
            return "\"notes\": \"" + std::string(room, 'x') + "\"";
        case 1:
            for (int i = 0; filler.size() + 32 < room; ++i)
                filler += "\"member" + std::to_string(i) + "\": \"value\", ";
            return filler + "\"last\": 0";
        case 3:
            for (int i = 0; filler.size() + 32 < room; ++i)
                filler += "\"m\\u0065mber" + std::to_string(i) + "\": \"v\\u0061lue\", ";
            return filler + "\"last\": 0";
        case 4:
            while (filler.size() + 32 < room) filler += "\"focus_time\": \"25\", ";
            return filler + "\"last\": 0";
        default:
            filler = "\"numbers\": [";
            while (filler.size() + 16 < room) filler += "12345.678, ";
            return filler + "0]";
    }
}

void SettingsRestoreOf1MiB(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    TBenchFolder folder;
    const size_t size = TJSONPropStorage::kMaxFileSize;
    std::ofstream(folder.File(), std::ios::binary)
        << SettingsOfSize(size, FillerOfShape(shape, size - 400));
    LinuxFileSystem fileSystem;
    TTestWorld world;
    TJSONPropStorage& store = world.Main.ZestSettings;
    TJSONPropStorage real(fileSystem, world.MainUi.Clock);
    real.JSONFileName = folder.File();
    real.StoredValues = store.StoredValues;
    real.OnRestoreProperties = [&] {
        store.StoredValues = real.StoredValues;
        world.Main.ZestSettingsRestoreProperties();
    };
    for (auto _ : state) real.Restore();
    static const char* const kShapes[] = {"one long text", "many members", "many numbers",
                                          "many escaped members", "one entry many times"};
    state.SetLabel(kShapes[shape]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(SettingsRestoreOf1MiB)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void SettingsRefusalOf100MB(benchmark::State& state) {
    TBenchFolder folder;
    {
        std::ofstream(folder.File(), std::ios::binary) << "{";
        fs::resize_file(folder.File(), 100'000'000);  // sparse: no disk written
    }
    LinuxFileSystem fileSystem;
    FakeClock clock;
    TJSONPropStorage store(fileSystem, clock);
    store.JSONFileName = folder.File();
    store.StoredValues = {{"winkey", "VK_LWIN"}};
    const long before = ResidentKiB();
    for (auto _ : state) {
        try {
            store.Restore();
        } catch (const std::runtime_error&) {
        }
    }
    state.counters["resident_growth_KiB"] = static_cast<double>(ResidentKiB() - before);
}
BENCHMARK(SettingsRefusalOf100MB)->Unit(benchmark::kMicrosecond);

// For comparison: the stat that the refusal may cost.
void StatOfTheFile(benchmark::State& state) {
    TBenchFolder folder;
    std::ofstream(folder.File(), std::ios::binary) << "{}";
    LinuxFileSystem fileSystem;
    for (auto _ : state) benchmark::DoNotOptimize(fileSystem.Examine(folder.File()));
}
BENCHMARK(StatOfTheFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
