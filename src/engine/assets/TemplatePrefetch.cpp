#include "engine/assets/TemplatePrefetch.h"

#include "engine/assets/JsonText.h"
#include "engine/assets/Resources.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace chiefdom::TemplatePrefetch {

namespace {

using json = nlohmann::json;

// Two readers keep well ahead of the main thread, which builds what it reads; on two cores one is left the
// other core, and on one core nothing runs beside the main thread.
constexpr unsigned kMaxWorkers = 2;

unsigned& MaxWorkers() {
    static unsigned workers = kMaxWorkers;
    return workers;
}

// The cores this process may run on (a CPU set or affinity mask can give it fewer than the machine has).
unsigned UsableCores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

unsigned WorkerCount() {
    const unsigned cores = UsableCores();
    return cores <= 1 ? 0 : std::min(MaxWorkers(), cores - 1);
}

Result Read(const std::string& file) {
    Result r;
    auto text = Assets::ReadFile(file);
    if (!text) {
        r.kind = Result::Kind::Missing;
        return r;
    }
    try {
        r.tree = ParseJsonText(*text);
        r.mayHoldHandles = JsonTextMayHoldHandles(*text);
    } catch (...) {
        // Handed over as it was thrown, so that the asker handles it as if it had parsed the file itself.
        r.kind = Result::Kind::Failed;
        r.error = std::current_exception();
    }
    return r;
}

class Session {
public:
    Session(std::string sceneFile, std::string resources) : resources_(std::move(resources)) {
        entries_.emplace(sceneFile, Entry{});
        queue_.push_back(std::move(sceneFile));
    }

    ~Session() { Stop(); }

    void Launch(unsigned workers) {
        for (unsigned i = 0; i < workers; ++i) {
            {
                std::lock_guard lock(m_);
                ++alive_;
            }
            try {
                threads_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                std::lock_guard lock(m_);
                --alive_;
                break; // no thread to spare: the main thread reads what is left
            }
        }
    }

    std::optional<Result> Take(const std::string& file) {
        std::unique_lock lock(m_);
        auto it = entries_.find(file);
        if (it == entries_.end()) return std::nullopt;
        Entry& e = it->second;
        if (e.state == State::Queued) {
            // The asker reads it now and no worker starts on it; the workers stay until it says what it found.
            e.state = State::Claimed;
            ++claimed_;
            return std::nullopt;
        }
        if (e.state == State::Taken || e.state == State::Claimed) return std::nullopt;
        done_.wait(lock, [&] { return e.state == State::Done; });
        e.state = State::Taken;
        return std::move(e.result);
    }

    void Follow(const std::string& file, const json* tree) {
        bool reading;
        {
            std::lock_guard lock(m_);
            reading = alive_ > 0;
        }
        std::vector<std::string> found;
        if (tree && reading) Discover(*tree, found);
        std::lock_guard lock(m_);
        if (auto it = entries_.find(file); it != entries_.end() && it->second.state == State::Claimed) {
            it->second.state = State::Taken;
            --claimed_;
        }
        if (alive_ > 0) Enqueue(found);
        work_.notify_all();
    }

    void Finish() {
        std::unique_lock lock(m_);
        work_.wait(lock, [&] { return alive_ == 0; });
    }

    void Stop() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }

private:
    enum class State { Queued, Reading, Done, Claimed, Taken };
    struct Entry {
        State state = State::Queued;
        Result result;
    };

    void Work() {
        std::unique_lock lock(m_);
        for (;;) {
            // With the queue empty, a worker still reading, or the main thread reading a file it asked for
            // first, may yet find more; when none is, the read is over.
            work_.wait(lock, [&] { return stop_ || !queue_.empty() || (busy_ == 0 && claimed_ == 0); });
            if (stop_ || queue_.empty()) break;
            std::string file = std::move(queue_.front());
            queue_.pop_front();
            Entry& e = entries_.find(file)->second;
            if (e.state != State::Queued) continue;
            e.state = State::Reading;
            ++busy_;
            lock.unlock();
            Result r = Read(file);
            std::vector<std::string> found;
            if (r.kind == Result::Kind::Tree) Discover(r.tree, found);
            lock.lock();
            --busy_;
            e.result = std::move(r);
            e.state = State::Done;
            Enqueue(found);
            done_.notify_all();
            work_.notify_all();
        }
        --alive_;
        work_.notify_all();
    }

    // Under the lock. Breadth first: the scene's build asks for what the scene and its templates name, and
    // what those name in turn (the stage and its creatures) later, once the start-up chain is under way.
    void Enqueue(const std::vector<std::string>& files) {
        for (const std::string& f : files)
            if (entries_.emplace(f, Entry{}).second) queue_.push_back(f);
    }

    void Discover(const json& tree, std::vector<std::string>& found) {
        std::call_once(listed_, [this] { ListTemplates(); });
        Walk(tree, found);
    }

    void Walk(const json& node, std::vector<std::string>& found) const {
        if (node.is_string()) {
            const std::string& s = node.get_ref<const std::string&>();
            if (names_.count(s)) found.push_back(resources_ + s + ".json");
        } else if (node.is_object() || node.is_array()) {
            for (const json& child : node) Walk(child, found);
        }
    }

    void ListTemplates() {
        for (std::string& name : Resources::ListTemplates(resources_)) names_.insert(std::move(name));
    }

    const std::string resources_; // "<asset folder>/Resources/"
    std::once_flag listed_;
    std::unordered_set<std::string> names_; // written once under listed_, read-only after

    std::mutex m_;
    std::condition_variable work_; // the queue or the readers changed
    std::condition_variable done_; // a file was read
    std::map<std::string, Entry, std::less<>> entries_;
    std::deque<std::string> queue_;
    std::vector<std::thread> threads_;
    int busy_ = 0;    // files the workers are reading
    int claimed_ = 0; // files the main thread took to read itself, until it follows them
    int alive_ = 0;
    bool stop_ = false;
};

// Only the main thread starts, asks and drops; the session's own lock guards what the workers share.
std::unique_ptr<Session>& Current() {
    static std::unique_ptr<Session> session;
    return session;
}

} // namespace

void Start(std::string_view scenePath) {
    auto& session = Current();
    if (session) return;
    const unsigned workers = WorkerCount();
    if (workers == 0) return;
    session = std::make_unique<Session>(Assets::PathOf(std::string(scenePath) + ".json"),
                                        Assets::PathOf("Resources/"));
    session->Launch(workers);
}

std::optional<Result> Take(const std::string& file) {
    auto& session = Current();
    return session ? session->Take(file) : std::nullopt;
}

void Follow(const std::string& file, const nlohmann::json* tree) {
    if (auto& session = Current()) session->Follow(file, tree);
}

void Drop() { Current().reset(); }

void Finish() {
    if (auto& session = Current()) session->Finish();
}

void SetMaxWorkers(unsigned workers) { MaxWorkers() = workers; }

} // namespace chiefdom::TemplatePrefetch
