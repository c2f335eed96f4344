#include "engine/platform/Log.h"
#include "engine/platform/LogPlaces.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

namespace chiefdom {

namespace {

struct LogState {
    std::shared_ptr<spdlog::logger> console;
    std::shared_ptr<spdlog::logger> file;
    std::vector<LogCapture*> captures;
    bool consoleEnabled = true;

    LogState() {
        console = spdlog::stderr_color_st("chiefdom");
        console->set_pattern("[%l] %v");
    }
};

LogState& State() {
    static LogState state;
    return state;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
    switch (level) {
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
    default: return spdlog::level::info;
    }
}

// Places held in the log, oldest first, and the lines logged behind them.
struct HeldPlaces {
    std::mutex mutex; // guards `places`; held while lines of places are written, so they keep their order
    std::deque<std::shared_future<std::vector<LogLine>>> places;
    std::atomic<bool> any{false};
};

HeldPlaces& Held() {
    static HeldPlaces held;
    return held;
}

std::shared_future<std::vector<LogLine>> Given(std::vector<LogLine> lines) {
    std::promise<std::vector<LogLine>> given;
    given.set_value(std::move(lines));
    return given.get_future().share();
}

} // namespace

void DispatchLogLine(LogLevel level, std::string_view message) {
    // A settings store may report from its writer thread.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    LogState& s = State();
    if (s.consoleEnabled) s.console->log(ToSpd(level), "{}", message);
    if (s.file) {
        s.file->log(ToSpd(level), "{}", message);
        s.file->flush();
    }
    for (LogCapture* c : s.captures) c->lines_.push_back({level, std::string(message)});
}

namespace {

// Writes the lines of the places at the front, waiting for them when `wait`; true when none is left.
bool GivePlaces(HeldPlaces& held, bool wait) {
    while (!held.places.empty()) {
        const auto& front = held.places.front();
        if (!wait && front.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
        for (const LogLine& line : front.get()) DispatchLogLine(line.level, line.text);
        held.places.pop_front();
    }
    held.any.store(false, std::memory_order_release);
    return true;
}

// A line goes behind the places still held, or out at once.
void LogLineInTurn(LogLevel level, std::string_view message) {
    HeldPlaces& held = Held();
    if (held.any.load(std::memory_order_acquire)) {
        std::lock_guard lock(held.mutex);
        if (!GivePlaces(held, false)) {
            held.places.push_back(Given({LogLine{level, std::string(message)}}));
            return;
        }
    }
    DispatchLogLine(level, message);
}

} // namespace

void ReleaseLogPlaces() {
    HeldPlaces& held = Held();
    if (!held.any.load(std::memory_order_acquire)) return;
    std::lock_guard lock(held.mutex);
    GivePlaces(held, true);
}

void HoldLogPlace(std::shared_future<std::vector<LogLine>> lines) {
    // Made first, the log outlives whoever holds a place in it, as it would had that logged at once (a store
    // that reports what was lost when it closes at exit).
    State();
    HeldPlaces& held = Held();
    std::lock_guard lock(held.mutex);
    held.places.push_back(std::move(lines));
    held.any.store(true, std::memory_order_release);
}

void Log(std::string_view message) { LogLineInTurn(LogLevel::Info, message); }
void LogWarning(std::string_view message) { LogLineInTurn(LogLevel::Warning, message); }
void LogError(std::string_view message) { LogLineInTurn(LogLevel::Error, message); }

bool LogToFile(const std::string& path) {
    try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(path, true);
        State().file = std::make_shared<spdlog::logger>("chiefdom-file", sink);
        State().file->set_pattern("[%l] %v");
        return true;
    } catch (const spdlog::spdlog_ex& e) {
        LogError(std::string("Log: cannot open log file ") + path + ": " + e.what());
        return false;
    }
}

void SetConsoleLogging(bool enabled) { State().consoleEnabled = enabled; }

LogCapture::LogCapture() { State().captures.push_back(this); }

LogCapture::~LogCapture() {
    auto& v = State().captures;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

bool LogCapture::Contains(std::string_view fragment) const { return Find(fragment) >= 0; }

size_t LogCapture::Count(std::string_view fragment) const {
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.text.find(fragment) != std::string::npos;
    }));
}

long LogCapture::Find(std::string_view fragment, size_t from) const {
    for (size_t i = from; i < lines_.size(); ++i)
        if (lines_[i].text.find(fragment) != std::string::npos) return static_cast<long>(i);
    return -1;
}

} // namespace chiefdom
