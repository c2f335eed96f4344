/*
 * Turns the command line into an AppOptions record and passes it to the headless or the windowed
 * runner. Most options are bound straight to fields of the record, while --seconds and --size are
 * first taken as text and go through the two parsers here, which gives their range errors messages
 * of their own. The value checks come after parsing and before either runner starts, and a
 * rejected value ends the process with status 2. When no window can be had, the same record goes
 * to the headless runner instead.
 */
#include "game/Options.h"

#include "engine/platform/Log.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <iostream>
#include <string>

namespace {

// A value of --seconds: game seconds from 0 to kMaxRunSeconds, as decimal text.
bool ParseSeconds(const std::string& text, double& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a minus sign but no plus, so one plus is skipped: "+5" reads as 5, and a
    // lone "+" leaves an empty range that fails below.
    if (first != last && *first == '+') ++first;
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The ptr test rejects trailing text: for "10s" from_chars succeeds with 10 but stops at the
    // s. It also reads "inf" and "nan", and a NaN would slip through both range comparisons below,
    // hence isfinite.
    if (ec != std::errc() || ptr != last || first == last || !std::isfinite(value)) return false;
    if (value < 0.0 || value > chiefdom::kMaxRunSeconds) return false;
    out = value;
    return true;
}

// "540x960": both sides whole numbers from 64 to 16384.
bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    auto side = [](std::string_view part, int& out) {
        auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
        return ec == std::errc() && ptr == part.data() + part.size() && !part.empty() && out >= 64 && out <= 16384;
    };
    int w = 0, h = 0;
    // Only the first x splits the text, so "540x960x2" leaves "960x2" as the height, which fails
    // because the number stops before its end. The results go through w and h so that a bad height
    // cannot leave a new width behind.
    if (!side(std::string_view(text).substr(0, x), w) || !side(std::string_view(text).substr(x + 1), h)) return false;
    width = w;
    height = h;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    chiefdom::AppOptions o;
    CLI::App app{"Chiefdom: a one-thumb builder-brawler"};
    app.add_flag("--headless", o.headless, "Run without a window at a fixed 1/60 s frame");
    // A path option given with an empty value is a mistake (a shell variable left unset, say), never a
    // request for the default: an empty --data-dir would play on the real save.
    std::vector<std::pair<const char*, CLI::Option*>> paths;
    paths.emplace_back("--data-dir", app.add_option("--data-dir", o.dataDir, "Folder of the save (default: $XDG_DATA_HOME/chiefdom)"));
    paths.emplace_back("--assets", app.add_option("--assets", o.assetDir, "Asset folder (default: the game's assets/)"));
    paths.emplace_back("--remote-config", app.add_option("--remote-config", o.remoteConfig, "Remote configuration file (default: <data-dir>/remote_config.json)"));
    paths.emplace_back("--services", app.add_option("--services", o.servicesFile, "Ad and analytics settings file (default: <data-dir>/services.json)"));
    paths.emplace_back("--script", app.add_option("--script", o.scriptFile, "Scripted input, one command a line"));
    std::string seconds;
    auto* secondsOption = app.add_option("--seconds", seconds, "Game seconds to run, 0 to 1000000 (default: until the script ends)");
    app.add_flag("--dump-state", o.dumpState, "Print the game state as JSON at the end");
    paths.emplace_back("--log", app.add_option("--log", o.logFile, "Write the engine's log to this file"));
    auto* seed = app.add_option("--seed", o.seed, "Seed of the random generator");
    paths.emplace_back("--screenshot", app.add_option("--screenshot", o.screenshot, "Save a PNG of the last frame (window mode)"));
    app.add_flag("--fullscreen", o.fullscreen, "Open the window full screen");
    app.add_option("--msaa", o.msaa, "Smooth edges by multisampling with N samples (default 0: a filter over the picture)")
        ->check(CLI::Range(0, 16));
    std::string size;
    app.add_option("--size", size, "Window size WxH (default 540x960)");
    app.add_flag("--bench", o.bench, "Report frames per second of the window");
    app.add_flag("--bot", o.bot, "Let the automatic player play (after the script, if any); writes timeline.csv");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help, where exit prints the help and returns 0; its various
        // error codes are folded into 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    // Zero is a seed like any other, so whether one was given is kept apart from its value.
    o.hasSeed = seed->count() > 0;
    for (const auto& [name, option] : paths) {
        if (option->count() > 0 && option->as<std::string>().empty()) {
            std::cerr << "chiefdom: " << name << " was given an empty value; name a file or folder, or leave the "
                      << "option out\n";
            return 2;
        }
    }
    // Testing the count and not the text makes an empty --seconds value an error.
    if (secondsOption->count() > 0 && !ParseSeconds(seconds, o.seconds)) {
        std::cerr << "chiefdom: --seconds takes a number of game seconds from 0 to " << static_cast<long long>(chiefdom::kMaxRunSeconds)
                  << ", not '" << seconds << "'\n";
        return 2;
    }
    if (!size.empty() && !ParseSize(size, o.width, o.height)) {
        std::cerr << "chiefdom: --size takes WxH with both sides from 64 to 16384, for example 540x960, not '"
                  << size << "'\n";
        return 2;
    }
    // Decided before any question about windows, so a headless run never depends on one.
    if (o.headless) return chiefdom::RunHeadless(o);
    if (!chiefdom::WindowAvailable()) chiefdom::HandOverToWindow(argv); // returns only when there is none
    if (!chiefdom::WindowAvailable()) {
        std::cerr << "chiefdom: this build has no window; running headless\n";
        return chiefdom::RunHeadless(o);
    }
    return chiefdom::RunWindow(o);
}
