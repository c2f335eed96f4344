// The automatic player's whole stage: the real headless binary plays stage 1 from a new game with each seed
// until every area is open and the last camp conquered. Wall time is the figure (seconds, not minutes); the
// counters give the game minutes the run took and whether it finished.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string FreshFolder() {
    std::string pattern = (fs::temp_directory_path() / "chiefdom-bench-bot-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// The last row of the timeline: its game time and event.
std::pair<double, std::string> LastRow(const fs::path& timeline) {
    std::ifstream in(timeline);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    const size_t comma = last.find(',');
    if (comma == std::string::npos) return {0.0, {}};
    const size_t next = last.find(',', comma + 1);
    return {std::atof(last.substr(0, comma).c_str()), last.substr(comma + 1, next - comma - 1)};
}

// Runs the game with these arguments (no shell between), its output to /dev/null; its exit code, or -1.
int RunGame(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void BM_BotPlaysTheStage(benchmark::State& state) {
    const int seed = static_cast<int>(state.range(0));
    double minutes = 0.0;
    bool finished = false;
    for (auto _ : state) {
        const std::string dir = FreshFolder();
        const auto start = std::chrono::steady_clock::now();
        const int rc = RunGame({CHIEFDOM_GAME_BINARY, "--headless", "--bot", "--seed", std::to_string(seed), "--seconds",
                                "5400", "--data-dir", dir, "--log", dir + "/game.log"});
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        const auto [time, event] = LastRow(fs::path(dir) / "timeline.csv");
        minutes = time / 60.0;
        finished = rc == 0 && event == "finish";
        std::error_code ec;
        fs::remove_all(dir, ec);
        if (rc != 0) state.SkipWithError("the bot's run failed (stuck, or the game did not start)");
    }
    state.counters["game_minutes"] = minutes;
    state.counters["finished"] = finished ? 1.0 : 0.0;
}
BENCHMARK(BM_BotPlaysTheStage)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
