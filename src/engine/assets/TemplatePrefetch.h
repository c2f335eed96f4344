#pragma once
// Reads and parses, on worker threads, a scene file and every template reachable from it (a string in a parsed
// file that names a file under Resources/ is followed), so that the main thread finds the trees ready when it
// asks for them. A result is only handed over: a file that is missing or not valid JSON is reported back to
// the asker, which logs it as it would have after reading the file itself.
#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace chiefdom::TemplatePrefetch {

struct Result {
    enum class Kind { Tree, Missing, Failed };
    Kind kind = Kind::Tree;
    nlohmann::json tree;      // Kind::Tree
    bool mayHoldHandles = true; // Kind::Tree: as JsonTextMayHoldHandles says of the file's text
    std::exception_ptr error; // Kind::Failed: what parsing threw, to be rethrown where the file is asked for
};

// Starts reading `scenePath` ("Scenes/Game", no extension, under the asset folder) and what it names, unless a
// read has already started since the last Drop. Does nothing on a machine with too few cores to spare one.
void Start(std::string_view scenePath);

// The prefetched result for `file` (a full path as Assets::PathOf gives it), waiting if a worker is reading it
// right now; nullopt when the file was not prefetched or no worker took it yet: the caller then reads it.
std::optional<Result> Take(const std::string& file);

// Called for every file the caller read itself after Take gave nothing: `tree` is what it parsed, or null when
// the file is missing or not valid JSON. The templates the tree names are read ahead too, while a read runs.
void Follow(const std::string& file, const nlohmann::json* tree);

// Stops the workers and forgets every result not taken yet.
void Drop();

// Waits until the workers have read every file they found (for tests and benchmarks).
void Finish();

// How many workers a read may use at most (by default two, fewer on a machine with few cores); 0 turns reading
// ahead off, so that a run can be compared with one that reads each file when it is asked for.
void SetMaxWorkers(unsigned workers);

} // namespace chiefdom::TemplatePrefetch
