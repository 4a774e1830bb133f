// The core's other hot paths: the countdown's text, asked for at every tick,
// and a restore and a save of a typical settings document.
#include <benchmark/benchmark.h>

#include "support/TestWorld.h"

namespace {

using namespace zest;
using namespace zest::test;

void RemainingText(benchmark::State& state) {
    TZestGlobals globals;
    globals.FocusTime = 25;
    FakeTimer timer;
    FakeClock clock;
    TCountdown countdown(1, globals, timer, clock);
    for (auto _ : state) {
        clock.AdvanceMs(250);
        benchmark::DoNotOptimize(countdown.RemainingText());
    }
}
BENCHMARK(RemainingText);

// A settings file as a user's installation has it after some use.
const char* const TypicalSettings =
    "{\r\n  \"TApplication\" : {\r\n    \"MainZestwatch\" : {\r\n"
    "      \"winkey\" : \"VK_LMENU\",\r\n      \"hot_corner_active\" : \"-1\",\r\n"
    "      \"prevent_sleep\" : \"0\",\r\n      \"run_on_startup\" : \"-1\",\r\n"
    "      \"focus_time\" : \"25\",\r\n      \"short_break\" : \"5\",\r\n"
    "      \"long_break\" : \"15\",\r\n      \"hot_corner_size\" : \"20\",\r\n"
    "      \"hot_corner_delay\" : \"200\"\r\n    }\r\n  }\r\n}";

void SettingsRestore(benchmark::State& state) {
    TTestWorld world;
    world.Main.ZestSettings.JSONFileName = world.SettingsFile();
    world.Sys.FileSystem.Files[world.SettingsFile()] = TypicalSettings;
    for (auto _ : state) world.Main.ZestSettings.Restore();
}
BENCHMARK(SettingsRestore);

void SettingsSave(benchmark::State& state) {
    TTestWorld world;
    world.Main.ZestSettings.JSONFileName = world.SettingsFile();
    world.Sys.FileSystem.Files[world.SettingsFile()] = TypicalSettings;
    world.Main.ZestSettings.Restore();
    for (auto _ : state) {
        world.Main.ZestSettingsSaveProperties();
        world.Main.ZestSettings.Save();
    }
}
BENCHMARK(SettingsSave);

}  // namespace

BENCHMARK_MAIN();
