// The control from outside: the command line's parser and its texts, the
// client run over a scripted channel, and the main window's status and its
// announcements, driven through the same handlers the frontends call.
#include <gtest/gtest.h>

#include <deque>

#include "core/CommandLine.h"
#include "core/ControlStatus.h"
#include "support/CycleTest.h"

namespace zest::test {
namespace {

using TMode = TCommandLine::TMode;

// The members after Mode have defaults, so a row can stop early. Action and Switch are compared
// only for a request and ErrorPart only for a usage error, so other rows may leave them at
// anything.
struct TParseRow {
    std::vector<std::string> Arguments;
    TMode Mode;
    bool Json = false;
    TControlAction Action = TControlAction::Show;
    TSwitch Switch = TSwitch::Toggle;
    std::string ErrorPart = {};
};

class ParseCommandLineRows : public ::testing::TestWithParam<TParseRow> {};

// A usage error is checked by its text alone and ends the test there. Every other mode must leave
// Error empty.
TEST_P(ParseCommandLineRows, ReadsTheRequestOrSaysWhatIsWrong) {
    const TParseRow& row = GetParam();
    const TCommandLine line = ParseCommandLine(row.Arguments);
    EXPECT_EQ(line.Mode, row.Mode);
    if (row.Mode == TMode::Usage) {
        EXPECT_NE(line.Error.find(row.ErrorPart), std::string::npos) << line.Error;
        return;
    }
    EXPECT_EQ(line.Error, "");
    EXPECT_EQ(line.Json, row.Json);
    if (row.Mode == TMode::Request) {
        EXPECT_EQ(line.Request.Action, row.Action);
        // The switch is checked on the parsed line and not on the request, because a toggle cannot
        // become on or off until the running instance's mark has been read.
        EXPECT_EQ(line.Switch, row.Switch);
    }
}

// An option's value may follow as the next argument or after an equals sign. "--hot-corner" with
// nothing after it is told what it needs, while "--prevent-sleep=" has a value, the empty one, and
// is told that it is not "". The {} entries for Action and Switch in the usage rows only fill the
// places before ErrorPart.
const TParseRow ParseRows[] = {
    {{}, TMode::Run},
    {{"--status"}, TMode::Status},
    {{"--status", "--json"}, TMode::Status, true},
    {{"--json", "--status"}, TMode::Status, true},
    {{"--follow"}, TMode::Follow},
    {{"--follow", "--json"}, TMode::Follow, true},
    {{"--help"}, TMode::Help},
    {{"--start"}, TMode::Request, false, TControlAction::Start},
    {{"--reset"}, TMode::Request, false, TControlAction::Reset},
    {{"--show"}, TMode::Request, false, TControlAction::Show},
    {{"--quit"}, TMode::Request, false, TControlAction::Quit},
    {{"--hot-corner", "on"}, TMode::Request, false, TControlAction::SetHotCorner, TSwitch::On},
    {{"--hot-corner", "off"}, TMode::Request, false, TControlAction::SetHotCorner, TSwitch::Off},
    {{"--hot-corner=toggle"}, TMode::Request, false, TControlAction::SetHotCorner, TSwitch::Toggle},
    {{"--prevent-sleep", "on"},
     TMode::Request,
     false,
     TControlAction::SetPreventSleep,
     TSwitch::On},
    {{"--prevent-sleep=off"}, TMode::Request, false, TControlAction::SetPreventSleep, TSwitch::Off},
    {{"--prevent-sleep", "toggle"},
     TMode::Request,
     false,
     TControlAction::SetPreventSleep,
     TSwitch::Toggle},
    {{"--bogus"}, TMode::Usage, false, {}, {}, "unknown option \"--bogus\""},
    {{"status"}, TMode::Usage, false, {}, {}, "unknown option \"status\""},
    {{"-s"}, TMode::Usage, false, {}, {}, "unknown option"},
    {{"--json"}, TMode::Usage, false, {}, {}, "\"--json\" goes with"},
    {{"--start", "--json"}, TMode::Usage, false, {}, {}, "\"--json\" goes with"},
    {{"--start", "--reset"}, TMode::Usage, false, {}, {}, "\"--reset\" after \"--start\""},
    {{"--status", "--status"}, TMode::Usage, false, {}, {}, "after"},
    {{"--hot-corner"}, TMode::Usage, false, {}, {}, "needs on, off or toggle"},
    {{"--hot-corner", "yes"}, TMode::Usage, false, {}, {}, "not \"yes\""},
    {{"--prevent-sleep="}, TMode::Usage, false, {}, {}, "not \"\""},
    {{"--start=now"}, TMode::Usage, false, {}, {}, "takes no value"},
    {{"--json=1", "--status"}, TMode::Usage, false, {}, {}, "unknown option \"--json=1\""},
};

INSTANTIATE_TEST_SUITE_P(Rows, ParseCommandLineRows, ::testing::ValuesIn(ParseRows));

// The phase's end is derived from the remaining seconds as seen at Unix time 1790000000, where
// ScriptedClient's clock also starts: 754 seconds left gives 1790000754. With nothing left the end
// is 0, which stands for no running phase.
TStatus MakeStatus(TTimerState state, uint32_t remaining, uint32_t cycle, bool hotCorner,
                   bool preventSleep, bool startup = false) {
    TStatus status;
    status.State = state;
    status.RemainingSeconds = remaining;
    status.PhaseEnds = remaining ? 1790000000 + remaining : 0;
    status.Cycle = cycle;
    status.HotCornerActive = hotCorner;
    status.PreventSleep = preventSleep;
    status.RunOnStartup = startup;
    return status;
}

// One status with both texts expected for it. The channel's encoding has no expected text here,
// since it is checked by decoding it again.
struct TTextRow {
    TStatus Status;
    std::string Line;
    std::string Json;
};

class StatusTextRows : public ::testing::TestWithParam<TTextRow> {};

TEST_P(StatusTextRows, LineAndJsonAndTheChannelsText) {
    const TTextRow& row = GetParam();
    EXPECT_EQ(StatusLine(row.Status), row.Line);
    EXPECT_EQ(StatusJson(row.Status), row.Json);
    // The encoding is tested as a round trip: whatever form it takes, decoding must give back an
    // equal status. The encoded text is printed on failure.
    const std::string encoded = EncodeStatus(row.Status);
    EXPECT_EQ(DecodeStatus(encoded), row.Status) << encoded;
}

// 754 seconds is 12 minutes and 34 seconds, hence 12:34. Idle and break-over print no time at all,
// while a long break with 0 seconds left still prints 00:00. The run-on-startup mark appears only
// in the JSON, so a changed startup mark cannot be seen in the line.
const TTextRow TextRows[] = {
    {MakeStatus(TTimerState::Focus, 754, 3, true, false),
     "focus 12:34 cycle 3 hot-corner on prevent-sleep off",
     R"({"state":"focus","remaining_seconds":754,"cycle":3,"hot_corner_active":true,)"
     R"("prevent_sleep":false,"run_on_startup":false})"},
    {MakeStatus(TTimerState::Idle, 0, 0, false, true, true),
     "idle cycle 0 hot-corner off prevent-sleep on",
     R"({"state":"idle","remaining_seconds":0,"cycle":0,"hot_corner_active":false,)"
     R"("prevent_sleep":true,"run_on_startup":true})"},
    {MakeStatus(TTimerState::ShortBreak, 59, 2, false, false),
     "short-break 00:59 cycle 2 hot-corner off prevent-sleep off",
     R"({"state":"short-break","remaining_seconds":59,"cycle":2,"hot_corner_active":false,)"
     R"("prevent_sleep":false,"run_on_startup":false})"},
    {MakeStatus(TTimerState::LongBreak, 0, 8, true, true),
     "long-break 00:00 cycle 8 hot-corner on prevent-sleep on",
     R"({"state":"long-break","remaining_seconds":0,"cycle":8,"hot_corner_active":true,)"
     R"("prevent_sleep":true,"run_on_startup":false})"},
    // Phases longer than 99 minutes keep every digit of the minutes.
    {MakeStatus(TTimerState::Focus, 6000, 1, true, false),
     "focus 100:00 cycle 1 hot-corner on prevent-sleep off",
     R"({"state":"focus","remaining_seconds":6000,"cycle":1,"hot_corner_active":true,)"
     R"("prevent_sleep":false,"run_on_startup":false})"},
    {MakeStatus(TTimerState::BreakOver, 0, 2, true, false),
     "break-over cycle 2 hot-corner on prevent-sleep off",
     R"({"state":"break-over","remaining_seconds":0,"cycle":2,"hot_corner_active":true,)"
     R"("prevent_sleep":false,"run_on_startup":false})"},
};

INSTANTIATE_TEST_SUITE_P(Rows, StatusTextRows, ::testing::ValuesIn(TextRows));

// Each word must lead back to its own state, so no two states may share one. Matching respects
// case: "Focus" is refused although "focus" is a state.
TEST(StatusText, TheStateWordsReadBack) {
    for (TTimerState state : {TTimerState::Idle, TTimerState::Focus, TTimerState::ShortBreak,
                              TTimerState::LongBreak, TTimerState::BreakOver})
        EXPECT_EQ(StateFromWord(StateWord(state)), state) << StateWord(state);
    EXPECT_EQ(StateFromWord("Focus"), std::nullopt);
    EXPECT_EQ(StateFromWord(""), std::nullopt);
}

// A status is a state word and six numbers with single spaces between them. The rows break this
// one way at a time: too few or too many parts, an unknown state, a part that is no number, a
// negative number, a mark other than 0 or 1, a doubled space and a trailing one.
TEST(StatusText, TextsThatAreNoStatusAreRefused) {
    for (const char* text :
         {"", "focus", "focus 1 2 3 1 0", "focus 1 2 3 1 0 0 extra", "busy 1 2 3 1 0 0",
          "focus x 2 3 1 0 0", "focus 1 2 3 2 0 0", "focus 1 2 3 1 0 -1", "focus -1 2 3 1 0 0",
          "focus 1  2 3 1 0 0", "focus 1 2 3 1 0 0 "})
        EXPECT_EQ(DecodeStatus(text), std::nullopt) << '"' << text << '"';
}

// The phase ends at 1790000100. One second before that leaves 1, and a time 100 seconds past the
// end must give 0 and not wrap round, since the seconds are unsigned. A status without a running
// phase comes back unchanged.
TEST(StatusText, AFollowedPhaseCountsItsSecondsFromItsEnd) {
    const TStatus focus = MakeStatus(TTimerState::Focus, 100, 1, false, false);
    EXPECT_EQ(StatusAt(focus, 1790000000).RemainingSeconds, 100u);
    EXPECT_EQ(StatusAt(focus, 1790000099).RemainingSeconds, 1u);
    EXPECT_EQ(StatusAt(focus, 1790000200).RemainingSeconds, 0u) << "never below 0";
    const TStatus idle = MakeStatus(TTimerState::Idle, 0, 0, false, false);
    EXPECT_EQ(StatusAt(idle, 1790000000), idle);
}

// A channel whose answers the test scripts: each ReadStatus takes the next
// status (nullopt: the instance has gone), each WaitForChange the next
// answer (Gone when none is left), and each wait moves the fake wall clock by
// the time it waited: the time asked, and the next of Lateness (a wait that
// ends early or late) when there is one.
class ScriptedClient : public IControlClient {
public:
    // Taken from the front, one for each read. Both a nullopt element and an empty queue read as
    // an instance that gives no answer.
    std::deque<std::optional<TStatus>> Statuses;
    using TWait = IControlClient::TWait;
    std::deque<TWait> Changes;
    // Counts the reads that get no answer too, since it goes up before the queue is looked at.
    int Reads = 0;
    std::vector<TControlRequest> Sent;
    std::vector<int> Waits;
    // What Send returns. The request is recorded in Sent either way, so a refused request can
    // still be inspected.
    bool Takes = true;
    // Who holds the channel's name when a call gets no answer.
    std::optional<uint32_t> Holder;
    // Milliseconds added to the time asked for: -40 ends a wait 40 ms early and 30 ends it 30 ms
    // late. Once the queue is empty, waits take exactly the time asked.
    std::deque<int> Lateness;
    int64_t NowMs = 1790000000 * int64_t{1000};
    std::optional<TStatus> ReadStatus() override {
        ++Reads;
        if (Statuses.empty()) return std::nullopt;
        auto status = Statuses.front();
        Statuses.pop_front();
        return status;
    }
    bool Send(const TControlRequest& request) override {
        Sent.push_back(request);
        return Takes;
    }
    // The clock moves before the answer is chosen, so even the wait that finds the instance gone
    // takes its time. Running out of answers is what ends a follow, which would otherwise loop for
    // ever.
    TWait WaitForChange(int timeoutMs) override {
        Waits.push_back(timeoutMs);
        NowMs += timeoutMs;
        if (!Lateness.empty()) {
            NowMs += Lateness.front();
            Lateness.pop_front();
        }
        if (Changes.empty()) return TWait::Gone;
        const TWait changed = Changes.front();
        Changes.pop_front();
        return changed;
    }
    // Nothing means that nobody holds the name. The value 0 means that it is held by a process
    // whose number is not known, and the message then leaves the number out.
    std::optional<uint32_t> HoldingProcess() override { return Holder; }
};

struct CommandLineRun : ::testing::Test {
    // The client and the collected lines last for the whole test, so a test that calls Run several
    // times has to clear or refill what it checks next.
    ScriptedClient Client;
    std::vector<std::string> Out, Err;
    // The fake wall clock at each line printed.
    std::vector<int64_t> OutAtMs;
    // Runs the arguments through the real parser and then the command, with printing and the clock
    // replaced. No test waits in real time, because time passes only inside WaitForChange.
    int Run(const std::vector<std::string>& arguments) {
        const TClientOutput output{[this](const std::string& s) {
                                       Out.push_back(s);
                                       // Kept in step with Out: the entry at an index is the time
                                       // at which the line at that index was printed.
                                       OutAtMs.push_back(Client.NowMs);
                                   },
                                   [this](const std::string& s) { Err.push_back(s); },
                                   [this] { return Client.NowMs; }};
        return RunCommandLine(ParseCommandLine(arguments), Client, output);
    }
};

TEST_F(CommandLineRun, NobodyToAskEndsWithStatus3AndSaysSo) {
    // Each of these needs a status first, and none is scripted. The toggle therefore fails at its
    // read, although Takes would let the send succeed.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--status"}, {"--status", "--json"}, {"--follow"}, {"--hot-corner", "toggle"}}) {
        Err.clear();
        EXPECT_EQ(Run(arguments), kExitNotRunning) << arguments[0];
        EXPECT_EQ(Err, std::vector<std::string>{"Zestwatch is not running"});
    }
    // A plain request reads nothing beforehand, so only a refused send shows that nobody is there.
    Client.Takes = false;
    Err.clear();
    EXPECT_EQ(Run({"--start"}), kExitNotRunning);
    EXPECT_EQ(Err, std::vector<std::string>{"Zestwatch is not running"});
    EXPECT_TRUE(Out.empty());
}

TEST_F(CommandLineRun, AnInstanceThatHoldsTheNameButDoesNotAnswerIsNotCalledAbsent) {
    // Added only for a request that was really sent, since a slow instance may still carry it out.
    // The toggle's row goes without it because its read failed and nothing was sent.
    const std::string sent = "; it may still act on the request when it does";
    struct Row {
        std::vector<std::string> Arguments;
        std::optional<uint32_t> Holder;
        std::string Said;
    };
    const std::string silent = "Zestwatch is running (process 4242) but does not answer";
    // Each row differs from the "not running" case in Holder alone. With a holder the exit status
    // and the message change, and with 0 the process number is left out.
    const std::vector<Row> rows = {
        {{"--status"}, 4242u, silent},
        {{"--follow", "--json"}, 4242u, silent},
        {{"--prevent-sleep", "toggle"}, 4242u, silent},  // its mark could not be read
        {{"--quit"}, 4242u, silent + sent},
        {{"--hot-corner", "on"}, 4242u, silent + sent},
        {{"--status"}, 0u, "Zestwatch is running but does not answer"},
        {{"--start"}, 0u, "Zestwatch is running but does not answer" + sent},
    };
    Client.Takes = false;
    for (const Row& row : rows) {
        Client.Holder = row.Holder;
        Err.clear();
        EXPECT_EQ(Run(row.Arguments), kExitNoAnswer) << row.Arguments[0];
        EXPECT_EQ(Err, std::vector<std::string>{row.Said}) << row.Arguments[0];
    }
    EXPECT_TRUE(Out.empty());
}

// Both runs print one idle line, are told of a change and then get no answer to the second read.
// Only the holder tells the outcomes apart: with process 77 still holding the name it is an error,
// and with nobody it is a normal end with status 0.
TEST_F(CommandLineRun, FollowEndsWithStatus1WhenTheInstanceStopsAnsweringAnd0WhenItEnds) {
    const TStatus idle = MakeStatus(TTimerState::Idle, 0, 0, true, false);
    using TWait = IControlClient::TWait;
    Client.Holder = 77u;
    Client.Statuses = {idle};
    Client.Changes = {TWait::Changed};
    EXPECT_EQ(Run({"--follow"}), kExitNoAnswer);
    EXPECT_EQ(Err, std::vector<std::string>{"Zestwatch is running (process 77) but does not answer"});
    Client.Holder.reset();
    Client.Statuses = {idle};
    Client.Changes = {TWait::Changed};
    Err.clear();
    EXPECT_EQ(Run({"--follow"}), 0) << "ended between the change and the read";
    EXPECT_TRUE(Err.empty());
    EXPECT_EQ(Out.size(), 2u);
}

TEST_F(CommandLineRun, ABadCommandLineGetsTheUsageOnStandardErrorAndStatus2) {
    EXPECT_EQ(Run({"--frobnicate"}), kExitUsage);
    // The fault and the usage text arrive as two separate pieces, the fault first. The help prints
    // the same usage text, but on standard output and with status 0.
    ASSERT_EQ(Err.size(), 2u);
    EXPECT_EQ(Err[0], "zestwatch: unknown option \"--frobnicate\"");
    EXPECT_EQ(Err[1], UsageText);
    EXPECT_TRUE(Out.empty());
    EXPECT_TRUE(Client.Sent.empty());
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_EQ(Out, std::vector<std::string>{UsageText});
}

TEST_F(CommandLineRun, StatusPrintsOneLineOrOneObject) {
    const TStatus focus = MakeStatus(TTimerState::Focus, 754, 3, true, false);
    // Two copies, because each run takes one status from the queue.
    Client.Statuses = {focus, focus};
    EXPECT_EQ(Run({"--status"}), 0);
    EXPECT_EQ(Run({"--status", "--json"}), 0);
    EXPECT_EQ(Out, (std::vector<std::string>{StatusLine(focus), StatusJson(focus)}));
    EXPECT_TRUE(Err.empty());
}

TEST_F(CommandLineRun, RequestsAreSentWithTheirSwitchAndAToggleReadsTheMarkFirst) {
    struct TRow {
        std::vector<std::string> Arguments;
        bool HotCornerNow, PreventSleepNow;
        TControlAction Action;
        bool On;
    };
    // Each pair of toggle rows gives the two marks opposite values, so reading the wrong mark
    // would send the wrong switch. With the hot corner on and prevent-sleep off, toggling the hot
    // corner must send off. An explicit "on" is sent even when the mark is already on.
    const TRow rows[] = {
        {{"--start"}, false, false, TControlAction::Start, false},
        {{"--quit"}, false, false, TControlAction::Quit, false},
        {{"--hot-corner", "on"}, true, false, TControlAction::SetHotCorner, true},
        {{"--hot-corner", "off"}, false, false, TControlAction::SetHotCorner, false},
        {{"--hot-corner", "toggle"}, true, false, TControlAction::SetHotCorner, false},
        {{"--hot-corner", "toggle"}, false, true, TControlAction::SetHotCorner, true},
        {{"--prevent-sleep", "toggle"}, true, false, TControlAction::SetPreventSleep, true},
        {{"--prevent-sleep", "toggle"}, false, true, TControlAction::SetPreventSleep, false},
    };
    for (const TRow& row : rows) {
        Client.Sent.clear();
        // Assigning replaces the queue, so a status that an earlier row did not read cannot reach
        // the next toggle.
        Client.Statuses = {
            MakeStatus(TTimerState::Idle, 0, 0, row.HotCornerNow, row.PreventSleepNow)};
        EXPECT_EQ(Run(row.Arguments), 0);
        ASSERT_EQ(Client.Sent.size(), 1u);
        EXPECT_EQ(Client.Sent[0].Action, row.Action) << row.Arguments[0];
        EXPECT_EQ(Client.Sent[0].On, row.On) << row.Arguments[0];
    }
    EXPECT_TRUE(Out.empty());
}

TEST_F(CommandLineRun, FollowPrintsAtStartAtEachChangeAndEachSecondOfAPhase) {
    const TStatus idle = MakeStatus(TTimerState::Idle, 0, 0, true, false);
    TStatus focus = MakeStatus(TTimerState::Focus, 3, 1, true, false);
    // The phase starts after the two waits of a minute while idle.
    focus.PhaseEnds = Client.NowMs / 1000 + 2 * 60 + 3;
    // An announcement that changed nothing shown prints nothing.
    using TWait = IControlClient::TWait;
    // The first idle is printed and the second, being the same, is not. The focus is read after
    // 120 seconds with its end at 123, so it shows 3 seconds. Three timed-out waits count that
    // down to 00:00, and the next wait finds no answer left and ends the run.
    Client.Statuses = {idle, idle, focus};
    Client.Changes = {TWait::Changed, TWait::Changed, TWait::TimedOut, TWait::TimedOut,
                      TWait::TimedOut};
    EXPECT_EQ(Run({"--follow"}), 0);
    EXPECT_EQ(Out, (std::vector<std::string>{
                       "idle cycle 0 hot-corner on prevent-sleep off",
                       "focus 00:03 cycle 1 hot-corner on prevent-sleep off",
                       "focus 00:02 cycle 1 hot-corner on prevent-sleep off",
                       "focus 00:01 cycle 1 hot-corner on prevent-sleep off",
                       "focus 00:00 cycle 1 hot-corner on prevent-sleep off",
                   }));
    // Idle waits for a change; a running phase wakes just after each second.
    EXPECT_EQ(Client.Waits[0], 60 * 1000);
    // The focus is read exactly on a second, so the wait is the whole second plus 5 ms, which puts
    // the wake-up just past the boundary. Already 5 ms past it, the following wait needs only 1000
    // ms.
    EXPECT_EQ(Client.Waits[2], 1005);
    EXPECT_EQ(Client.Waits[3], 1000);
    EXPECT_EQ(Client.Reads, 3) << "the seconds are counted without asking the instance";
}

TEST_F(CommandLineRun, FollowShowsEachSecondOnceJustAfterItBeginsHoweverItsWaitsEnd) {
    // Started 700 ms into a second; the waits end early and late as a loaded
    // machine's timers do.
    const int64_t start = Client.NowMs / 1000;
    // The phase ends 4 seconds after the start of the current second, so 0.7 seconds into it the
    // first line still shows 00:04.
    Client.NowMs += 700;
    TStatus focus = MakeStatus(TTimerState::Focus, 4, 1, true, false);
    focus.PhaseEnds = start + 4;
    Client.Statuses = {focus};
    // The first wait aims at 1.005 s and ends at 0.965, still in the old second, so nothing is
    // printed. The next ends at 1.035 and prints 00:03. The wait cut short by 300 ms likewise
    // needs a second one, which lands on 2.005. The latest line comes at 3.125, and 00:00 at
    // 4.005.
    Client.Lateness = {-40, +30, -300, 0, +120, 0};
    // One timed-out answer for each lateness, after which the empty queue ends the follow.
    Client.Changes.assign(Client.Lateness.size(), IControlClient::TWait::TimedOut);
    EXPECT_EQ(Run({"--follow"}), 0);
    std::vector<std::string> seconds;
    // Eleven characters hold the state and the time, "focus 00:04", and drop the marks, which do
    // not matter here.
    for (const std::string& line : Out) seconds.push_back(line.substr(0, 11));
    EXPECT_EQ(seconds, (std::vector<std::string>{"focus 00:04", "focus 00:03", "focus 00:02",
                                                 "focus 00:01", "focus 00:00"}));
    EXPECT_EQ(Client.Waits[0], 305) << "the first wait is the rest of its second";
    // Starts at 1 because the first line is printed 700 ms into its second by design. Each later
    // line must fall in its own second and within 125 ms of its start, which the wait that ends
    // 120 ms late just reaches.
    for (size_t i = 1; i < OutAtMs.size(); ++i) {
        EXPECT_EQ(OutAtMs[i] / 1000, start + static_cast<int64_t>(i)) << Out[i];
        EXPECT_LE(OutAtMs[i] % 1000, 125) << Out[i] << " shown late in its second";
    }
}

// The two statuses differ only in the hot corner mark, which is enough to print a second object.
// The wait after it finds no answer and ends the run with 0.
TEST_F(CommandLineRun, FollowWithJsonPrintsOneObjectALineUntilTheInstanceEnds) {
    const TStatus idle = MakeStatus(TTimerState::Idle, 0, 0, false, false);
    const TStatus on = MakeStatus(TTimerState::Idle, 0, 0, true, false);
    Client.Statuses = {idle, on};
    Client.Changes = {IControlClient::TWait::Changed};
    EXPECT_EQ(Run({"--follow", "--json"}), 0);
    EXPECT_EQ(Out, (std::vector<std::string>{StatusJson(idle), StatusJson(on)}));
}

// The running instance's side, over the fakes.
struct MainStatus : TCycleTest {
    // A reference to the fake channel's own list, so it always shows the latest announcements.
    // Entry 0 is the one made at the start.
    std::vector<TStatus>& Announced = W.Sys.Control.Announced;

    MainStatus() : TCycleTest(true) {}
    // Enters through the object that the main window offered to the channel. The request is only
    // put in the application's queue, so nothing happens until the queue is run, by the test or by
    // Run.
    void Request(TControlAction action, bool on = false) {
        W.Sys.Control.Offered->ControlRequested({action, on});
    }
    // Advances the fake clock in steps of 250 ms, with a tick only while the timer is enabled and
    // then the queued work. A request waiting in the queue is therefore acted on at the end of the
    // first step, a quarter of a second in.
    void Run(double seconds) {
        for (double t = 0; t < seconds; t += 0.25) {
            Ui.Clock.AdvanceMs(250);
            if (Ui.Timer1.Enabled()) Main.OnTickHandler();
            Ui.Application.RunQueued();
        }
    }
    // Counts the logged calls that begin with "WriteFile ", whatever file follows. Tests take the
    // difference around an action, so earlier writes do not matter.
    size_t SettingsWrites() const {
        size_t writes = 0;
        for (const std::string& call : W.Log.Calls) writes += call.rfind("WriteFile ", 0) == 0;
        return writes;
    }
    std::vector<TTimerState> AnnouncedStates() const {
        std::vector<TTimerState> states;
        for (const TStatus& status : Announced) states.push_back(status.State);
        return states;
    }
};

TEST_F(MainStatus, TheStartAnnouncesTheRestoredMarks) {
    ASSERT_EQ(W.Sys.Control.Offered, &Main);
    ASSERT_EQ(Announced.size(), 1u);
    EXPECT_EQ(Announced[0], MakeStatus(TTimerState::Idle, 0, 0, true, false));
}

TEST_F(MainStatus, APhaseReportsItsSecondsAndItsEndOnTheWallClock) {
    const int64_t startUnix = Ui.Clock.UnixSeconds();
    Request(TControlAction::Start);
    // The status is read before the queue runs, to show that the channel's call itself changes
    // nothing.
    EXPECT_EQ(Main.Status().State, TTimerState::Idle) << "acted on from the queue";
    Ui.Application.RunQueued();
    TStatus status = Main.Status();
    EXPECT_EQ(status.State, TTimerState::Focus);
    EXPECT_EQ(status.RemainingSeconds, 25u * 60u);
    EXPECT_EQ(status.PhaseEnds, startUnix + 25 * 60);
    EXPECT_EQ(status.Cycle, 1u);
    // 60.5 seconds take off only the 60 whole ones: 1500 - 60 = 1440, which is 24 minutes.
    Run(60.5);
    status = Main.Status();
    EXPECT_EQ(status.RemainingSeconds, 24u * 60u);
    EXPECT_EQ(status.PhaseEnds, startUnix + 25 * 60) << "the end stays where it was";
    EXPECT_EQ(AnnouncedStates(), (std::vector{TTimerState::Idle, TTimerState::Focus}))
        << "the seconds alone are not announced";
}

TEST_F(MainStatus, EveryPhaseChangeAndTheBreakOverQuestionAreAnnounced) {
    std::vector<TTimerState> whileAsked;
    // Called while a message box is open, which is the only moment at which the break-over state
    // can be read from Status(). Once the box is answered the state has moved on.
    Ui.Dialogs.WhileOpen = [&](const TShownBox& box) {
        if (box.Title == "Break Over") whileAsked.push_back(Main.Status().State);
    };
    Ui.Dialogs.Answers = {mrCancel};
    Request(TControlAction::Start);
    // 25 minutes of focus and 5 of break, plus one second for the request to leave the queue and
    // for the last tick to find the break ended.
    Run(25 * 60 + 5 * 60 + 1);
    EXPECT_EQ(whileAsked, std::vector{TTimerState::BreakOver});
    EXPECT_EQ(AnnouncedStates(),
              (std::vector{TTimerState::Idle, TTimerState::Focus, TTimerState::ShortBreak,
                           TTimerState::BreakOver, TTimerState::Idle}));
    // The cycle goes up with each phase, breaks included: the focus was 1 and the short break is
    // 2.
    EXPECT_EQ(Announced[2].Cycle, 2u);
    EXPECT_EQ(Announced[3].PhaseEnds, 0) << "no phase runs while the question is open";
    EXPECT_EQ(Announced[3].RemainingSeconds, 0u);
}

TEST_F(MainStatus, AnOkToTheBreakOverQuestionGoesStraightOnToFocus) {
    Request(TControlAction::Start);
    Run(25 * 60 + 5 * 60 + 1);
    EXPECT_EQ(AnnouncedStates(),
              (std::vector{TTimerState::Idle, TTimerState::Focus, TTimerState::ShortBreak,
                           TTimerState::BreakOver, TTimerState::Focus}));
    // The focus, the break and the new focus are cycles 1, 2 and 3. The break-over question itself
    // adds none.
    EXPECT_EQ(Announced.back().Cycle, 3u);
}

TEST_F(MainStatus, RequestsActAsTheMenuItemsMarksAndSavesIncluded) {
    struct TRow {
        TControlAction Action;
        bool On;
        bool HotCorner, PreventSleep;  // the marks after the request
        size_t Saves;                  // settings writes it makes
    };
    // The rows run in one world and build on each other, each starting from the marks the one
    // before it left, so their order matters. A request for the state a mark already has must
    // neither save nor announce.
    const TRow rows[] = {
        {TControlAction::SetHotCorner, true, true, false, 0},  // already on
        {TControlAction::SetHotCorner, false, false, false, 1},
        {TControlAction::SetHotCorner, false, false, false, 0},
        {TControlAction::SetPreventSleep, true, false, true, 1},
        {TControlAction::SetPreventSleep, true, false, true, 0},
        {TControlAction::SetHotCorner, true, true, true, 1},
        {TControlAction::SetPreventSleep, false, true, false, 1},
    };
    for (const TRow& row : rows) {
        const size_t writesBefore = SettingsWrites();
        const size_t announcedBefore = Announced.size();
        Request(row.Action, row.On);
        Ui.Application.RunQueued();
        EXPECT_EQ(Ui.HotCornerItem.Checked(), row.HotCorner);
        EXPECT_EQ(Ui.PreventSleepItem.Checked(), row.PreventSleep);
        EXPECT_EQ(SettingsWrites() - writesBefore, row.Saves);
        // Saves serves for both counts: each real change is saved once and announced once.
        EXPECT_EQ(Announced.size() - announcedBefore, row.Saves) << "a change, announced";
        if (row.Saves) {
            EXPECT_EQ(Announced.back().HotCornerActive, row.HotCorner);
            EXPECT_EQ(Announced.back().PreventSleep, row.PreventSleep);
        }
    }
    EXPECT_NE(W.Sys.MouseHook.Sink, nullptr);
    // The last row turned prevent-sleep off. ES_CONTINUOUS alone is how Windows is told to drop
    // the earlier request to stay awake. The mouse hook still has its sink because the hot corner
    // ended up on.
    EXPECT_EQ(W.Sys.ExecutionState.Calls.back(), ES_CONTINUOUS);
}

TEST_F(MainStatus, ResetShowAndQuitRunTheirItemsHandlers) {
    Request(TControlAction::Start);
    Ui.Application.RunQueued();
    Request(TControlAction::Reset);
    Ui.Application.RunQueued();
    EXPECT_EQ(Main.Status().State, TTimerState::Focus) << "a running phase resets at its tick";
    // A reset during a phase takes effect only when the timer next ticks, so running the queue is
    // not enough and the clock has to move.
    Run(1);
    EXPECT_EQ(Main.Status(), MakeStatus(TTimerState::Idle, 0, 0, true, false));
    EXPECT_EQ(AnnouncedStates(),
              (std::vector{TTimerState::Idle, TTimerState::Focus, TTimerState::Idle}));

    EXPECT_FALSE(Ui.Window.Visible());
    Request(TControlAction::Show);
    Ui.Application.RunQueued();
    EXPECT_TRUE(Ui.Window.Visible());

    EXPECT_FALSE(Ui.Application.Terminated());
    // The request ends the application only when the queue runs, as with the other requests, so
    // the flag is checked on both sides of it.
    Request(TControlAction::Quit);
    Ui.Application.RunQueued();
    EXPECT_TRUE(Ui.Application.Terminated());
}

// A second start that finds the lock taken must stay silent on the channel, even though its main
// window is still created.
TEST_F(MainStatus, ALaterStartAnnouncesNothing) {
    TTestWorld later;
    later.Sys.InstanceLock.Taken = true;
    EXPECT_TRUE(later.Main.UniqueInstanceCheck());
    later.Main.FormCreate();
    EXPECT_TRUE(later.Sys.Control.Announced.empty());
}

}  // namespace
}  // namespace zest::test
