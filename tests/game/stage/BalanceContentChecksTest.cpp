// content validate on the first-hour table the report measures bot runs against: steps that overlap, run past
// the finishing window or end on events no timeline writes are named with the file and the step.
#include "game/stage/ContentValidation.h"

#include "engine/assets/Resources.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace chiefdom {
namespace {

namespace fs = std::filesystem;

// An asset folder holding only a copy of the shipped table, which a case then edits.
class BalanceFolder {
public:
    BalanceFolder() {
        // mkdtemp replaces the X's in place, so the string has to be writable and afterwards holds
        // the path of the new folder.
        std::string pattern = (fs::temp_directory_path() / "chiefdom-balance-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        fs::copy(fs::path(CHIEFDOM_ASSET_DIR) / "Balance", root_ / "Balance", fs::copy_options::recursive);
    }
    ~BalanceFolder() {
        // The asset root is shared by the process. It is set back before the folder goes, so later
        // tests do not load from a deleted path.
        Assets::SetRoot(CHIEFDOM_ASSET_DIR);
        // With an error code remove_all reports a failure instead of throwing, which would end the
        // process inside a destructor.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path File() const { return root_ / "Balance" / "FirstHour.json"; }
    nlohmann::json Read() const { return nlohmann::json::parse(std::ifstream(File())); }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before Validate reads it.
    void Write(const std::string& text) const { std::ofstream(File()) << text; }
    ContentReport Validate() const {
        Assets::SetRoot(root_.string());
        ValidateOptions options;
        // The folder holds nothing but the balance table, so the other checks are left out.
        options.only = {"first-hour-table"};
        return ValidateContent(options);
    }

private:
    fs::path root_;
};

// An issue counts only if the check, the file name and the fragment all match. Further issues are
// ignored, since one edit may upset more than one rule.
bool Reported(const ContentReport& r, const std::string& fragment) {
    return std::any_of(r.issues().begin(), r.issues().end(), [&](const ContentIssue& i) {
        const std::string text = r.Format(i);
        return i.check == "first-hour-table" && text.find("FirstHour.json") != std::string::npos &&
               text.find(fragment) != std::string::npos;
    });
}

TEST(FirstHourTableCheck, TheShippedTablePasses) {
    BalanceFolder folder;
    EXPECT_EQ(folder.Validate().Count("first-hour-table"), 0u);
}

TEST(FirstHourTableCheck, EachFaultIsNamedWithItsStep) {
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> edit;
        const char* fragment;
    };
    const Case cases[] = {
        {"a gap between two steps", [](nlohmann::json& t) { t["steps"][1]["minutes"][0] = 3; }, "steps[1].minutes"},
        {"a step past the finishing window", [](nlohmann::json& t) { t["steps"].back()["minutes"][1] = 90; },
         "after the stage is to be finished"},
        {"a span the wrong way round", [](nlohmann::json& t) { t["steps"][2]["minutes"] = {10, 4}; },
         "steps[2].minutes"},
        {"an event no timeline writes", [](nlohmann::json& t) { t["steps"][0]["done"] = {"fence:down"}; },
         "\"fence:down\" is no timeline event"},
        {"a step with nothing to end it", [](nlohmann::json& t) { t["steps"][3]["done"] = nlohmann::json::array(); },
         "steps[3].done"},
        {"no finishing window", [](nlohmann::json& t) { t.erase("finish"); }, "finish"},
        {"a start past the window", [](nlohmann::json& t) { t["startsAt"]["after the opening"] = 99; },
         "startsAt.after the opening"},
    };
    // Each case edits a new copy of the shipped table, so one case's fault cannot show up in the
    // next.
    for (const Case& c : cases) {
        BalanceFolder folder;
        nlohmann::json table = folder.Read();
        c.edit(table);
        folder.Write(table.dump(2));
        EXPECT_TRUE(Reported(folder.Validate(), c.fragment)) << c.what;
    }

    BalanceFolder broken;
    // The text ends inside the steps array, so the parser itself fails and that has to come back
    // as a reported issue.
    broken.Write("{\"finish\": [30, 60], \"steps\": [");
    EXPECT_TRUE(Reported(broken.Validate(), "not JSON")) << "a file cut short";
    // Removing the file leaves the folder in place, which tells a missing table from a broken one.
    fs::remove(broken.File());
    EXPECT_EQ(broken.Validate().Count("first-hour-table"), 0u) << "no file is no fault of the game's content";
}

} // namespace
} // namespace chiefdom
