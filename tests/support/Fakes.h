// Fakes of every port, for the core's unit tests. They record what the core
// did and answer as the test says. Single-threaded unless a class says so.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Application.h"
#include "core/MainUnit.h"
#include "core/ZestGlobals.h"
#include "ports/System.h"
#include "ports/Toolkit.h"

namespace zest::test {

// A shared, ordered record of calls, for order assertions across fakes.
struct TCallLog {
    std::vector<std::string> Calls;
    void Add(std::string call) { Calls.push_back(std::move(call)); }
};

class FakeButton : public IButton {
public:
    std::string FCaption;
    bool FEnabled = true;
    int CaptionSets = 0;
    std::string Caption() const override { return FCaption; }
    void SetCaption(const std::string& caption) override {
        if (caption == FCaption) return;
        FCaption = caption;
        ++CaptionSets;
    }
    bool Enabled() const override { return FEnabled; }
    void SetEnabled(bool enabled) override { FEnabled = enabled; }
};

class FakeTimer : public ITimer {
public:
    bool FEnabled = false;
    // Counts the times the timer went from off to on (a period restart).
    int Starts = 0;
    // The delay of the last WakeIn asked while enabled; cleared when the
    // timer goes off. Empty: the ticks follow the period.
    std::optional<int64_t> NextTickMs;
    int WakeIns = 0;
    bool Enabled() const override { return FEnabled; }
    void SetEnabled(bool enabled) override {
        if (enabled && !FEnabled) ++Starts;
        FEnabled = enabled;
        if (!enabled) NextTickMs.reset();
    }
    void WakeIn(int64_t delayMs) override {
        if (!FEnabled) return;
        NextTickMs = delayMs;
        ++WakeIns;
    }
};

class FakeTrayIcon : public ITrayIcon {
public:
    std::string FHint = "Zestwatch";
    // Every hint set, in order; a set of the same hint is not one.
    std::vector<std::string> Hints;
    std::string Hint() const override { return FHint; }
    void SetHint(const std::string& hint) override {
        if (hint == FHint) return;
        FHint = hint;
        Hints.push_back(hint);
    }
};

class FakeMenuItem : public IMenuItem {
public:
    bool FChecked = false;
    bool Checked() const override { return FChecked; }
    void SetChecked(bool checked) override { FChecked = checked; }
};

class FakeCheckBox : public ICheckBox {
public:
    bool FChecked = false;
    bool Checked() const override { return FChecked; }
    void SetChecked(bool checked) override { FChecked = checked; }
};

class FakeWindow : public IWindow {
public:
    TCallLog* Log = nullptr;
    std::string Name = "window";
    bool FVisible = false;
    std::string FCaption;
    uint32_t FStyle = WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    int Shows = 0;
    int Invalidations = 0;
    std::function<void()> OnShow;  // the show handler, run only when hidden
    void Show() override {
        ++Shows;
        if (Log) Log->Add(Name + ".Show");
        if (!FVisible) {
            FVisible = true;
            if (OnShow) OnShow();
        }
    }
    void Hide() override {
        if (Log) Log->Add(Name + ".Hide");
        FVisible = false;
    }
    bool Visible() const override { return FVisible; }
    std::string Caption() const override { return FCaption; }
    void SetCaption(const std::string& caption) override { FCaption = caption; }
    uint32_t Style() const override { return FStyle; }
    void SetStyle(uint32_t style) override { FStyle = style; }
    void Invalidate() override { ++Invalidations; }
};

class FakeTextField : public ITextField {
public:
    std::string FText;
    std::string Text() const override { return FText; }
    void SetText(const std::string& text) override { FText = text; }
};

class FakeRadioGroup : public IRadioGroup {
public:
    int FIndex = 0;
    std::vector<std::string> FItems{"Default", "Left Alt", "Left Control"};
    int ItemIndex() const override { return FIndex; }
    void SetItemIndex(int index) override { FIndex = index; }
    std::vector<std::string> Items() const override { return FItems; }
};

struct TShownBox {
    std::string Title;
    std::string Text;
    TMsgType Type;
    unsigned Buttons;
};

class FakeDialogs : public IDialogs {
public:
    TCallLog* Log = nullptr;
    std::vector<TShownBox> Boxes;
    std::vector<std::pair<std::string, std::string>> HtmlMessages;
    std::vector<std::string> Failures;
    // Answers for boxes with a Cancel button, in order; OK when none is left.
    std::deque<int> Answers;
    // Runs while a box is open (events delivered by the nested loop).
    std::function<void(const TShownBox&)> WhileOpen;
    int MessageBox(const std::string& title, const std::string& text, TMsgType type,
                   unsigned buttons) override {
        Boxes.push_back({title, text, type, buttons});
        if (Log) Log->Add("MessageBox " + title);
        if (WhileOpen) WhileOpen(Boxes.back());
        if (!(buttons & mbCancel)) return mrOK;
        if (Answers.empty()) return mrOK;
        int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void ShowHtmlMessage(const std::string& title, const std::string& html) override {
        HtmlMessages.emplace_back(title, html);
    }
    void ReportFailure(const std::string& message) override {
        if (Log) Log->Add("ReportFailure " + message);
        Failures.push_back(message);
    }
};

// Notifications as a desktop serves them: a question stays open until the
// test answers it or the core withdraws it.
class FakeNotifier : public INotifier {
public:
    TCallLog* Log = nullptr;
    // What the desktop offers: no server at all, or one without answers.
    bool Serves = true;
    bool ShowsAnswers = true;
    std::vector<std::pair<std::string, std::string>> Notices;  // title, text
    struct TQuestion {
        std::string Title, Text, OkCaption, CancelCaption;
    };
    std::vector<TQuestion> Questions;
    int Withdrawals = 0;
    std::function<void(bool)> OpenAnswer;  // empty when no question is open
    bool Notify(const std::string& title, const std::string& text) override {
        if (!Serves) return false;
        if (Log) Log->Add("Notify " + title);
        Notices.emplace_back(title, text);
        return true;
    }
    bool Ask(const std::string& title, const std::string& text, const std::string& okCaption,
             const std::string& cancelCaption, std::function<void(bool)> answer) override {
        if (!Serves || !ShowsAnswers) return false;
        if (Log) Log->Add("Ask " + title);
        Questions.push_back({title, text, okCaption, cancelCaption});
        OpenAnswer = std::move(answer);
        return true;
    }
    void Withdraw() override {
        if (Log) Log->Add("Withdraw");
        ++Withdrawals;
        OpenAnswer = nullptr;
    }
    // The user answers the open question (a closed notification is false).
    void Answer(bool ok) {
        auto answer = std::move(OpenAnswer);
        OpenAnswer = nullptr;
        if (answer) answer(ok);
    }
};

class FakeApplication : public IApplication {
public:
    TCallLog* Log = nullptr;
    // Thread-safe, as the port promises: workers queue their notices.
    std::mutex QueueMutex;
    std::deque<std::pair<std::function<void(intptr_t)>, intptr_t>> Queue;
    bool FTerminated = false;
    void QueueAsyncCall(std::function<void(intptr_t)> call, intptr_t data) override {
        std::lock_guard lock(QueueMutex);
        Queue.emplace_back(std::move(call), data);
    }
    void Terminate() override {
        if (Log) Log->Add("Terminate");
        FTerminated = true;
    }
    bool Terminated() const override { return FTerminated; }
    // Serves the queue as the message loop would: first in first out, calls
    // queued meanwhile included.
    void RunQueued() {
        for (;;) {
            std::unique_lock lock(QueueMutex);
            if (Queue.empty()) return;
            auto [call, data] = std::move(Queue.front());
            Queue.pop_front();
            lock.unlock();
            call(data);
        }
    }
};

// A clock that moves only when the test says; it starts at an arbitrary
// reading, as the real one does.
class FakeClock : public IClock {
public:
    int64_t Ms = 123456789;
    int64_t NowMs() const override { return Ms; }
    void AdvanceMs(int64_t ms) { Ms += ms; }
    TLocalTime Local{2024, 1, 31, 9, 30, 5};
    TLocalTime LocalTime() const override { return Local; }
    // The wall clock moves with the boot clock.
    int64_t UnixBase = 1790000000;
    int64_t UnixSeconds() const override { return UnixBase + Ms / 1000; }
    void AdvanceSeconds(double s) { Ms += static_cast<int64_t>(s * 1000.0); }
};

// The hook as the port's contract has it: the sink runs on a hook thread of
// the fake's own, one call at a time. SetHook and Unhook are the GUI thread's
// (the test's); Send may be called from any thread.
class FakeMouseHook : public IMouseHook {
public:
    TCallLog* Log = nullptr;
    // The installed sink, null when none. Written only by SetHook and Unhook,
    // so the GUI thread may read it freely.
    IMouseHookSink* Sink = nullptr;
    THookHandle Next = 1;
    bool FailInstall = false;
    std::vector<THookHandle> Removed;
    // What the next hook answers, and the last event passed on to it, with
    // the thread that passed it on: read them once Send has returned.
    intptr_t NextHookResult = 0;
    int PassedOn = 0;
    THookHandle PassedHook = 0;
    int PassedCode = 0;
    uint32_t PassedMessage = 0;
    TPoint PassedPoint{};
    std::thread::id PassedThread;

    FakeMouseHook() = default;
    FakeMouseHook(const FakeMouseHook&) = delete;
    FakeMouseHook& operator=(const FakeMouseHook&) = delete;
    ~FakeMouseHook() override {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
            FChanged.notify_all();
        }
        if (FThread.joinable()) FThread.join();
    }

    // The corner's side as the core last gave it; -1 before.
    int32_t CornerSize = -1;
    void SetCornerSize(int32_t size) override { CornerSize = size; }
    // Every corner the core gave, in order.
    std::vector<TCorner> Corners;
    void SetCorner(TCorner corner) override { Corners.push_back(corner); }

    THookHandle SetHook(IMouseHookSink& sink) override {
        if (Log) Log->Add("SetHook");
        if (FailInstall) return 0;
        std::lock_guard lock(FMutex);
        Sink = &sink;
        FHandle = Next++;
        return FHandle;
    }
    // Waits for a call of the sink in progress, as the contract says.
    void Unhook(THookHandle hook) override {
        if (Log) Log->Add("Unhook");
        Removed.push_back(hook);
        std::unique_lock lock(FMutex);
        if (hook == 0 || hook != FHandle) return;
        Sink = nullptr;
        FHandle = 0;
        FChanged.wait(lock, [this] { return !FInCall; });
    }
    intptr_t CallNextHook(THookHandle hook, int code, uint32_t message,
                          const TPoint& point) override {
        ++PassedOn;
        PassedHook = hook;
        PassedCode = code;
        PassedMessage = message;
        PassedPoint = point;
        PassedThread = std::this_thread::get_id();
        return NextHookResult;
    }

    // One mouse event of the desktop: runs the installed sink on the hook
    // thread and returns its answer once it has returned; 0 without a sink.
    intptr_t Send(int code, uint32_t message, const TPoint& point) {
        std::promise<intptr_t> answer;
        std::future<intptr_t> result = answer.get_future();
        {
            std::lock_guard lock(FMutex);
            if (!FThread.joinable()) FThread = std::thread([this] { Deliver(); });
            FQueue.push_back({code, message, point, std::move(answer)});
            FChanged.notify_all();
        }
        return result.get();
    }
    intptr_t Move(const TPoint& point) { return Send(0, WM_MOUSEMOVE, point); }
    // The hook thread's id once an event has been sent.
    std::thread::id HookThread() const { return FThread.get_id(); }

private:
    struct TEvent {
        int Code;
        uint32_t Message;
        TPoint Point;
        std::promise<intptr_t> Answer;
    };
    void Deliver() {
        std::unique_lock lock(FMutex);
        for (;;) {
            FChanged.wait(lock, [this] { return FStop || !FQueue.empty(); });
            if (FQueue.empty()) return;
            TEvent event = std::move(FQueue.front());
            FQueue.pop_front();
            IMouseHookSink* sink = Sink;
            intptr_t result = 0;
            if (sink) {
                FInCall = true;
                lock.unlock();
                result = sink->MouseHookProc(event.Code, event.Message, event.Point);
                lock.lock();
                FInCall = false;
                FChanged.notify_all();
            }
            event.Answer.set_value(result);
        }
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<TEvent> FQueue;
    THookHandle FHandle = 0;
    bool FInCall = false;
    bool FStop = false;
    std::thread FThread;
};

// A barrier that threads pass only once the test opens it. Thread-safe.
class TGate {
public:
    // Called by the thread to be held.
    void Pass() {
        std::unique_lock lock(FMutex);
        ++FArrived;
        FChanged.notify_all();
        FChanged.wait(lock, [this] { return FOpen; });
    }
    void Open() {
        std::lock_guard lock(FMutex);
        FOpen = true;
        FChanged.notify_all();
    }
    // Waits until `count` threads have arrived; false on timeout.
    bool WaitArrived(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, timeout, [&] { return FArrived >= count; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    int FArrived = 0;
    bool FOpen = false;
};

// Thread-safe: records the chord's events from the worker.
class FakeKeyInput : public IKeyInput {
public:
    mutable std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<std::pair<uint8_t, bool>> Events;  // key, pressed
    // Runs on the sending thread after event number `index` (from 0) has
    // been recorded, outside the lock (e.g. to hold the worker in a chord).
    std::function<void(std::size_t index)> AfterEvent;
    // The attempts (counted from 0, over Press and Release) that fail: they
    // throw std::runtime_error and record nothing.
    std::set<std::size_t> Failing;
    std::size_t Attempts = 0;
    void Press(uint8_t key) override { Record(key, true); }
    void Release(uint8_t key) override { Record(key, false); }
    // Keys that the keymap has no key for, and how often CanType was asked.
    std::set<uint8_t> Untypable;
    int CanTypeAsked = 0;
    bool CanType(uint8_t key) override {
        std::lock_guard lock(Mutex);
        ++CanTypeAsked;
        return Untypable.count(key) == 0;
    }
    void SetUntypable(std::set<uint8_t> keys) {
        std::lock_guard lock(Mutex);
        Untypable = std::move(keys);
    }
    std::vector<std::pair<uint8_t, bool>> Snapshot() const {
        std::lock_guard lock(Mutex);
        return Events;
    }
    // Waits until at least `count` events have been recorded; false on timeout.
    bool WaitForEvents(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, timeout, [&] { return Events.size() >= count; });
    }

private:
    void Record(uint8_t key, bool pressed) {
        std::size_t index;
        {
            std::lock_guard lock(Mutex);
            if (Failing.count(Attempts++) != 0) throw std::runtime_error("key input failed");
            index = Events.size();
            Events.emplace_back(key, pressed);
            Changed.notify_all();
        }
        if (AfterEvent) AfterEvent(index);
    }
};

// Thread-safe: the worker reads it while the test changes it.
class FakeInputState : public IInputState {
public:
    mutable std::mutex Mutex;
    std::set<uint8_t> Held;
    bool KeyboardReadable = true;
    bool CursorReadable = true;
    TPoint Cursor{};
    bool ButtonHeld(uint8_t key) override {
        std::lock_guard lock(Mutex);
        return Held.count(key) != 0;
    }
    // Runs on the reading thread before the keyboard table is read, outside
    // the lock (e.g. to hold the worker between its wait and its chord).
    std::function<void()> BeforeKeyboardRead;
    bool GetKeyboardState(uint8_t table[256]) override {
        if (BeforeKeyboardRead) BeforeKeyboardRead();
        std::lock_guard lock(Mutex);
        if (!KeyboardReadable) return false;
        for (int i = 0; i < 256; ++i) table[i] = Held.count(static_cast<uint8_t>(i)) ? 0x80 : 0;
        return true;
    }
    std::vector<TCorner> Corners;  // every corner the core gave, in order
    void SetCorner(TCorner corner) override {
        std::lock_guard lock(Mutex);
        Corners.push_back(corner);
    }
    bool GetCursorPos(TPoint& point) override {
        std::lock_guard lock(Mutex);
        if (!CursorReadable) return false;
        point = Cursor;
        return true;
    }
    // What MaySendKeys answers, and how often it was asked.
    bool KeysAllowed = true;
    int MaySendKeysAsked = 0;
    bool MaySendKeys() override {
        std::lock_guard lock(Mutex);
        ++MaySendKeysAsked;
        return KeysAllowed;
    }
    void Set(std::function<void(FakeInputState&)> change) {
        std::lock_guard lock(Mutex);
        change(*this);
    }
};

// Thread-safe: the worker asks while the test changes the answer.
class FakeFullscreenState : public IFullscreenState {
public:
    std::atomic<TFullscreen> Answer{TFullscreen::No};
    std::atomic<int> Asked{0};
    TFullscreen FocusedWindowFullscreen() override {
        ++Asked;
        return Answer.load();
    }
};

class FakeExecutionState : public IExecutionState {
public:
    TCallLog* Log = nullptr;
    std::vector<uint32_t> Calls;
    uint32_t Current = ES_CONTINUOUS;
    bool Fail = false;
    uint32_t SetThreadExecutionState(uint32_t flags) override {
        if (Log) Log->Add("SetThreadExecutionState");
        Calls.push_back(flags);
        if (Fail) return 0;
        uint32_t previous = Current;
        Current = flags;
        return previous;
    }
};

class FakeProcess : public IProcess {
public:
    TCallLog* Log = nullptr;
    TPath Executable = "/opt/zestwatch/zestwatch";
    int PriorityLowered = 0;
    void SetBelowNormalPriority() override {
        if (Log) Log->Add("SetBelowNormalPriority");
        ++PriorityLowered;
    }
    TPath ExecutablePath() const override { return Executable; }
};

class FakeFolders : public IFolders {
public:
    std::optional<TPath> LocalAppData = TPath("/home/u/.config");
    std::optional<TPath> Startup = TPath("/home/u/.config/autostart");
    std::optional<TPath> LocalAppDataFolder() const override { return LocalAppData; }
    std::optional<TPath> StartupFolder() const override { return Startup; }
};

// An in-memory file system with failure injection.
class FakeFileSystem : public IFileSystem {
public:
    TCallLog* Log = nullptr;
    std::map<TPath, std::string> Files;
    std::set<TPath> Directories;
    std::set<TPath> Unwritable;  // folders whose files cannot be written
    std::set<TPath> ReadOnly;    // files without their owner's write bit
    // Paths that hold something else than a file of Files (a FIFO, a
    // dangling link, ...), as Examine describes them.
    std::map<TPath, TFileInfo> Odd;
    std::set<TPath> Unreadable;  // files whose reading fails
    std::vector<TPath> Deleted;
    // Runs inside WriteFileIfUnchanged right before its comparison: another
    // process's write between the read and the rename.
    std::function<void()> BeforeRename;
    bool DirectoryExists(const TPath& path) const override { return Directories.count(path) != 0; }
    // Every missing level, like the real one.
    void CreateDirectory(const TPath& path) override {
        if (Log) Log->Add("CreateDirectory " + path.Text());
        for (TPath level = path; !level.Empty() && level.Parent() != level; level = level.Parent())
            Directories.insert(level);
    }
    bool FileExists(const TPath& path) const override { return Files.count(path) != 0; }
    TFileInfo Examine(const TPath& path) const override {
        if (auto odd = Odd.find(path); odd != Odd.end()) return odd->second;
        TFileInfo info;
        if (auto file = Files.find(path); file != Files.end()) {
            info.Kind = TFileInfo::TKind::Regular;
            info.Size = file->second.size();
            info.OwnerWritable = !ReadOnly.count(path);
        } else if (Directories.count(path)) {
            info.Kind = TFileInfo::TKind::Other;
            info.What = "a folder";
        }
        return info;
    }
    std::string ReadFile(const TPath& path) const override {
        auto it = Files.find(path);
        if (it == Files.end()) throw std::runtime_error("Cannot open \"" + path.Text() + "\".");
        if (Unreadable.count(path))
            throw std::runtime_error("Cannot read \"" + path.Text() + "\": Permission denied.");
        return it->second;
    }
    void WriteFileAtomic(const TPath& path, const std::string& data) override {
        if (Log) Log->Add("WriteFile " + path.Text());
        if (Unwritable.count(path.Parent()) ||
            (Odd.count(path) && Odd.at(path).Kind == TFileInfo::TKind::Other))
            throw std::runtime_error("Cannot write \"" + path.Text() + "\".");
        Odd.erase(path);  // a dangling link's target is made
        Files[path] = data;
    }
    bool WriteFileIfUnchanged(const TPath& path, const std::string& data,
                              const std::optional<std::string>& expected) override {
        if (BeforeRename) BeforeRename();
        const auto it = Files.find(path);
        const bool unreadable = it != Files.end() && Unreadable.count(path);
        if (unreadable || (it == Files.end() ? std::optional<std::string>()
                                             : std::optional<std::string>(it->second)) != expected)
            return false;
        WriteFileAtomic(path, data);
        return true;
    }
    bool RenameIfFree(const TPath& path, const TPath& newPath) override {
        if (Log) Log->Add("Rename " + path.Text() + " " + newPath.Text());
        if (Files.count(newPath) || Directories.count(newPath) || Odd.count(newPath)) return false;
        const auto file = Files.find(path);
        if (file == Files.end()) throw std::runtime_error("Cannot rename \"" + path.Text() + "\".");
        Files[newPath] = std::move(file->second);
        Files.erase(path);
        for (auto* flags : {&ReadOnly, &Unreadable})
            if (flags->erase(path)) flags->insert(newPath);
        return true;
    }
    void DeleteFile(const TPath& path) override {
        if (Log) Log->Add("DeleteFile " + path.Text());
        Deleted.push_back(path);
        Files.erase(path);
    }
};

class FakeStartupEntry : public IStartupEntry {
public:
    TCallLog* Log = nullptr;
    FakeFileSystem* FileSystem = nullptr;  // where a created entry appears
    bool FailCreate = false;
    struct TCreated {
        TPath Entry, Target;
        std::string WorkingDirectory;
    };
    std::vector<TCreated> Created;
    std::string FileName() const override { return "Zestwatch.desktop"; }
    // The entry's text names its target on an "Exec=" line, quoted.
    static std::string EntryText(const TPath& target) {
        return "[Desktop Entry]\nExec=\"" + target.Text() + "\"\n";
    }
    void Create(const TPath& entry, const TPath& target,
                const std::string& workingDirectory) override {
        if (Log) Log->Add("CreateStartupEntry " + entry.Text());
        Created.push_back({entry, target, workingDirectory});
        // Like the real entry, writing over a directory fails.
        if (FailCreate || (FileSystem && FileSystem->Directories.count(entry)))
            throw std::runtime_error("Cannot write \"" + entry.Text() + "\".");
        if (FileSystem) FileSystem->Files[entry] = EntryText(target);
    }
    std::optional<TPath> ReadTarget(const TPath& entry) const override {
        if (!FileSystem || !FileSystem->Files.count(entry)) return std::nullopt;
        const std::string& text = FileSystem->Files.at(entry);
        const size_t exec = text.find("Exec=\"");
        if (exec == std::string::npos) return std::nullopt;
        const size_t start = exec + 6;
        return text.substr(start, text.find('"', start) - start);
    }
};

class FakeInstanceLock : public IInstanceLock {
public:
    TCallLog* Log = nullptr;
    bool Taken = false;
    bool Unusable = false;  // no place to take or check the name
    std::vector<std::string> Names;
    bool TryAcquire(const std::string& name) override {
        if (Log) Log->Add("TryAcquire " + name);
        Names.push_back(name);
        if (Unusable)
            throw std::runtime_error("Cannot check whether Zestwatch is already running.");
        return !Taken;
    }
    std::optional<uint32_t> HolderPid;
    std::optional<uint32_t> HolderProcessId() const override { return HolderPid; }
};

// The control channel: records what is offered and asked; answers as told.
class FakeControlChannel : public IControlChannel {
public:
    TCallLog* Log = nullptr;
    IControlRequests* Offered = nullptr;
    TControlAnswer Answer{true, std::nullopt};
    std::vector<int> Asked;  // the timeouts given
    void Offer(IControlRequests& requests) override {
        if (Log) Log->Add("Offer");
        Offered = &requests;
    }
    TControlAnswer AskToShow(int timeoutMs) override {
        if (Log) Log->Add("AskToShow");
        Asked.push_back(timeoutMs);
        return Answer;
    }
    // The offered status at each announced change.
    std::vector<TStatus> Announced;
    void StatusChanged() override { Announced.push_back(Offered->Status()); }
};

// The desktop's lock, as a test sets it. Set() calls the subscriber at once,
// as the adapter's message loop would.
class FakeSessionLock : public ISessionLock {
public:
    std::function<void(bool)> Changed;
    int Subscriptions = 0;
    bool Locked = false;
    void Subscribe(std::function<void(bool)> changed) override {
        ++Subscriptions;
        Changed = std::move(changed);
    }
    void Set(bool locked) {
        if (locked == Locked) return;
        Locked = locked;
        if (Changed) Changed(locked);
    }
};

class FakeVersionResource : public IVersionResource {
public:
    std::map<std::string, std::string> Strings{{"FileVersion", "1.0.0.1"}};
    bool Fail = false;
    int Reads = 0;
    std::string ReadString(const std::string& name) override {
        ++Reads;
        if (Fail) throw std::runtime_error("Cannot read the version resource.");
        auto it = Strings.find(name);
        return it == Strings.end() ? std::string() : it->second;
    }
};

}  // namespace zest::test
