#pragma once
// The engine's debug log. Every log line of the game goes through these three calls.
#include <string>
#include <string_view>
#include <vector>

namespace chiefdom {

enum class LogLevel { Info, Warning, Error };

void Log(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);

struct LogLine {
    LogLevel level;
    std::string text;
};

// Routes the log to a file as well as the console (the headless runner's --log).
bool LogToFile(const std::string& path);
// Silences the console sink; captures and files still receive every line.
void SetConsoleLogging(bool enabled);

// Collects every line logged while it exists, in order. Tests read it; captures nest.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& lines() const { return lines_; }
    bool Contains(std::string_view fragment) const;
    size_t Count(std::string_view fragment) const;
    // Index of the first line containing the fragment at or after `from`, or -1.
    long Find(std::string_view fragment, size_t from = 0) const;
    void Clear() { lines_.clear(); }

private:
    friend void DispatchLogLine(LogLevel, std::string_view);
    std::vector<LogLine> lines_;
};

} // namespace chiefdom
