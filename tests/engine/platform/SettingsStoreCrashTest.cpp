// A writer killed at an arbitrary moment: what it committed is whole, a scope lands entirely or
// not at all, and the file opens again.
#include "engine/platform/SettingsStore.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace chiefdom {
namespace {

namespace fs = std::filesystem;

// Lengths vary so that values spread over several pages now and then.
std::string ValueFor(const std::string& key, int n) {
    std::string value;
    const size_t length = 50 + static_cast<size_t>(n * 37 % 5000);
    while (value.size() < length) value += key + ";";
    return value;
}

constexpr int kScopeEvery = 7;
constexpr int kWritesPerChild = 200000;

// Runs in the child: plain sets "k<i>", and every kScopeEvery-th step a scope of three keys. Behind the
// caller, the writer thread commits what has queued up meanwhile, so a kill may find any number of sets
// queued and not yet on disk.
[[noreturn]] void WriteUntilKilled(const std::string& path, int readyFd, bool writeBehind) {
    SqliteSettingsStore::Options options;
    options.writeBehind = writeBehind;
    SqliteSettingsStore store(path, options);
    if (!store.IsOpen()) _exit(3);
    bool signalled = false;
    for (int i = 0; i < kWritesPerChild; ++i) {
        if (i % kScopeEvery == kScopeEvery - 1) {
            auto tx = store.BeginTransaction();
            for (const char* part : {"a", "b", "c"}) {
                const std::string key = fmt::format("s{}{}", i, part);
                store.SetString(key, ValueFor(key, i));
            }
        } else {
            const std::string key = fmt::format("k{}", i);
            if (!store.SetString(key, ValueFor(key, i))) _exit(4);
        }
        if (!signalled) {
            signalled = true;
            if (!store.Flush()) _exit(6); // the first set is on disk before the parent may kill
            const char byte = 'r';
            if (write(readyFd, &byte, 1) != 1) _exit(5);
        }
    }
    _exit(0);
}

TEST(SettingsStoreCrash, KilledWriterLeavesWholeValuesAndWholeScopes) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(fmt::format("seed {}", seed));
    std::mt19937 rng(seed);

    for (int round = 0; round < 16; ++round) {
        const bool writeBehind = round % 2 == 1;
        SCOPED_TRACE(fmt::format("round {}{}", round, writeBehind ? ", writing behind the caller" : ""));
        std::string dirPattern = (fs::temp_directory_path() / "chiefdom-crash-XXXXXX").string();
        ASSERT_NE(mkdtemp(dirPattern.data()), nullptr);
        const fs::path dir = dirPattern;
        const std::string path = (dir / "settings.db").string();

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            WriteUntilKilled(path, fds[1], writeBehind);
        }
        close(fds[1]);
        char byte = 0;
        ASSERT_EQ(read(fds[0], &byte, 1), 1) << "the writer did not start";
        close(fds[0]);

        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 80000)(rng)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

        {
            SqliteSettingsStore store(path);
            ASSERT_TRUE(store.IsOpen());
            int plain = 0;
            int lastPlain = -1;
            std::vector<int> scopesPresent;
            for (int i = 0; i < kWritesPerChild; ++i) {
                if (i % kScopeEvery == kScopeEvery - 1) {
                    int present = 0;
                    for (const char* part : {"a", "b", "c"}) {
                        const std::string key = fmt::format("s{}{}", i, part);
                        if (!store.HasKey(key)) continue;
                        ++present;
                        EXPECT_EQ(store.GetString(key), ValueFor(key, i)) << key;
                    }
                    EXPECT_TRUE(present == 0 || present == 3) << "scope " << i << " landed in part: " << present;
                    if (present == 3) scopesPresent.push_back(i);
                    continue;
                }
                const std::string key = fmt::format("k{}", i);
                if (!store.HasKey(key)) continue;
                ++plain;
                lastPlain = i;
                EXPECT_EQ(store.GetString(key), ValueFor(key, i)) << key;
            }
            EXPECT_GE(plain, 1) << "the first committed set was lost";
            // Sets commit in order, so what landed is a prefix of what was written.
            EXPECT_EQ(plain, lastPlain + 1 - (lastPlain + 1) / kScopeEvery);
            // Every scope before the last plain set landed, and at most the one right after it.
            EXPECT_EQ(static_cast<int>(scopesPresent.size()), (lastPlain + 1) / kScopeEvery +
                      (!scopesPresent.empty() && scopesPresent.back() == lastPlain + 1 ? 1 : 0));
            EXPECT_TRUE(store.SetString("after", "crash"));
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

} // namespace
} // namespace chiefdom
