// One unit paid into a building site: the site's record and the wallet move together, also across a crash.
#include "game/data/UserDataManager.h"

#include "game/data/SaveTestSupport.h"
#include "game/data/TempFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace chiefdom {
namespace {

using test::DecryptWallet;

// Runs on a memory store wrapped in a SpyStore, which records the keys written and their order.
// Each test starts with 2 gold and 1 teeth.
class BuildPaymentTest : public testing::Test {
protected:
    void SetUp() override {
        auto spy = std::make_unique<test::SpyStore>(std::make_unique<MemorySettingsStore>());
        // The raw pointer has to be taken before the move, which leaves spy empty. It may be used
        // only while this store is installed, so not after TearDown.
        store = spy.get();
        SetSettingsStore(std::move(spy));
        user = &test::LoadedUserDataManager(world);
        user->AddGold(2, false);
        user->AddTeeth(1, false);
    }
    void TearDown() override {
        // Handlers set by a test capture its locals by reference, so they must be gone before
        // another test can trigger them.
        UserDataManager::Ui() = {};
        SetSettingsStore(nullptr);
    }

    World world;
    test::SpyStore* store = nullptr;
    UserDataManager* user = nullptr;
};

TEST_F(BuildPaymentTest, AGoldUnitStoresTheRemainingCountAndTheWallet) {
    int rolls = 0;
    UserDataManager::Ui().RefreshGold_Rolling = [&] { ++rolls; };
    // Forgets what SetUp wrote, so the list below holds this payment alone.
    store->writes.clear();
    // The fourth argument is the count left after this unit, not an amount to pay: 2 is stored as
    // given, while gold falls from 2 to 1.
    EXPECT_TRUE(user->PayBuildUnit(1, 1, BuildType::House, 2, PriceType::Gold));
    // The site comes first and the wallet second. The crash tests rely on this order, since they
    // stop the process at the "GameData" write.
    EXPECT_EQ(store->writes, (std::vector<std::string>{"BuildRemainData", "GameData"}));
    EXPECT_EQ(user->GetBuildRemainData(BuildType::House, 1, 1)->remainCount, 2);
    EXPECT_EQ(user->Gold(), 1);
    EXPECT_EQ(rolls, 1);
    EXPECT_FALSE(user->IsBuildingData(1, 1, BuildType::House));
}

TEST_F(BuildPaymentTest, TheLastUnitAlsoStoresTheBuiltRecord) {
    // A remaining count of 0 is what makes the site built; with 2 left, in the test above, it is
    // not.
    EXPECT_TRUE(user->PayBuildUnit(1, 1, BuildType::House, 0, PriceType::Gold));
    EXPECT_TRUE(user->IsBuildingData(1, 1, BuildType::House));
    EXPECT_EQ(user->GetBuildRemainData(BuildType::House, 1, 1)->remainCount, 0);
    EXPECT_EQ(user->Gold(), 1);
}

TEST_F(BuildPaymentTest, WalletPartDependsOnThePriceKind) {
    struct Case {
        PriceType price;
        int gold;
        int teeth;
    };
    // The rows share one wallet and run in order, so each holds the balances after its own
    // payment: gold goes 2, 2, 2, 1, 0, 0.
    const Case cases[] = {
        {PriceType::Meat, 2, 1},  // carried, not banked: the site only
        {PriceType::Teeth, 2, 0},
        {PriceType::Teeth, 2, 0}, // clamps at 0
        {PriceType::Gold, 1, 0},
        {PriceType::Gold, 0, 0},
        {PriceType::Gold, 0, 0},  // clamps at 0
    };
    int remain = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.price)) + " at " + std::to_string(remain));
        // The count is lowered before it is stored, so the trace "at 10" belongs to the row that
        // stores 9. The site takes its count even when the wallet has nothing left to give.
        user->PayBuildUnit(2, 1, BuildType::Forge, --remain, c.price);
        EXPECT_EQ(user->Gold(), c.gold);
        EXPECT_EQ(user->Teeth(), c.teeth);
        EXPECT_EQ(user->GetBuildRemainData(BuildType::Forge, 2, 1)->remainCount, remain);
    }
}

// How a payment's two writes are made.
enum class PaymentForm {
    PayBuildUnit,  // the one call
    PaymentScope,  // the site stores its unit, then the wallet pays, inside BeginBuildPayment
    TwoWrites,     // the same two writes one by one
};

// In a child process: pays one unit in the given form and dies as the wallet is about to be written.
[[noreturn]] void PayAndDie(const std::string& dataDir, PaymentForm form) {
    auto spy = std::make_unique<test::SpyStore>(OpenSettingsStore(dataDir));
    test::SpyStore& store = *spy;
    SetSettingsStore(std::move(spy));
    World world;
    UserDataManager& user = test::LoadedUserDataManager(world);
    // Set after loading, so writes made while loading cannot trigger it. It runs before the wallet
    // is written, and _exit skips destructors and exit handlers, so nothing gets a chance to
    // finish or undo the payment. Exit code 0 means this point was reached.
    store.beforeWrite = [](std::string_view key) {
        if (key == "GameData") _exit(0);
    };
    switch (form) {
    case PaymentForm::PayBuildUnit: user.PayBuildUnit(1, 1, BuildType::House, 4, PriceType::Gold); break;
    case PaymentForm::PaymentScope: {
        // Both changes sit between BeginBuildPayment and Commit, and the test expects neither to
        // be stored when the process dies before the payment completes.
        auto payment = user.BeginBuildPayment();
        user.StoreBuildUnit(1, 1, BuildType::House, 4);
        user.UseGold(1);
        payment.Commit();
        break;
    }
    case PaymentForm::TwoWrites:
        user.SetBuildRemainData(1, 1, BuildType::House, 4);
        user.UseGold(1);
        break;
    }
    _exit(3); // the crash did not happen
}

// For each form the parent stores 5 gold and 5 units left, the child pays one unit down to 4 and
// dies, and the parent reopens the directory to see what survived. TwoWrites is the control that
// shows the crash can split a payment.
TEST(BuildPaymentCrash, ACrashBetweenTheTwoWritesKeepsNeither) {
    for (PaymentForm form : {PaymentForm::PayBuildUnit, PaymentForm::PaymentScope, PaymentForm::TwoWrites}) {
        const bool paired = form != PaymentForm::TwoWrites;
        SCOPED_TRACE(form == PaymentForm::PayBuildUnit   ? "paired payment"
                     : form == PaymentForm::PaymentScope ? "payment scope"
                                                         : "two separate writes");
        test::TempDir dir;
        {
            SetSettingsStore(OpenSettingsStore(dir.path().string()));
            World world;
            UserDataManager& user = test::LoadedUserDataManager(world);
            user.AddGold(5, false);
            user.SetBuildRemainData(1, 1, BuildType::House, 5);
            // The parent lets go of its store before the fork, so the child works through one it
            // opened itself.
            SetSettingsStore(nullptr);
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // PayAndDie does not return, so the child never runs the rest of the test or the other
        // forms.
        if (child == 0) PayAndDie(dir.path().string(), form);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The code 3 or death by a signal fails here, so the checks below run only after the
        // intended crash.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        auto reopened = OpenSettingsStore(dir.path().string());
        ASSERT_TRUE(reopened->IsOpen());
        // The same for all three forms, because the process died before the wallet write took
        // effect.
        EXPECT_EQ(DecryptWallet(*reopened), R"({"playArea":1,"stageLoop":0,"gold":5,"meat":0,"teeth":0,"gem":0})");
        const std::string remain = reopened->GetString("BuildRemainData");
        if (paired) {
            EXPECT_EQ(remain, R"({"AreaBuildRemainDatas":[{"areaNo":1,"id":1,"buildType":1,"remainCount":5}]})");
        } else {
            // Without the shared commit the site took the unit and the wallet kept it: the hazard the pairing
            // removes (and proof that the crash came between the writes).
            EXPECT_EQ(remain, R"({"AreaBuildRemainDatas":[{"areaNo":1,"id":1,"buildType":1,"remainCount":4}]})");
        }
    }
}

// The counterpart with the same numbers: gold 5 becomes 4 and the count 4 is stored. Without it, a
// pairing that always dropped both writes would pass the crash test.
TEST(BuildPaymentCrash, WithoutACrashBothWritesLand) {
    test::TempDir dir;
    {
        SetSettingsStore(OpenSettingsStore(dir.path().string()));
        World world;
        UserDataManager& user = test::LoadedUserDataManager(world);
        user.AddGold(5, false);
        EXPECT_TRUE(user.PayBuildUnit(1, 1, BuildType::House, 4, PriceType::Gold));
        SetSettingsStore(nullptr);
    }
    // Reading through a newly opened store shows that the values reached the directory and not
    // just the manager's memory.
    auto reopened = OpenSettingsStore(dir.path().string());
    EXPECT_EQ(DecryptWallet(*reopened), R"({"playArea":1,"stageLoop":0,"gold":4,"meat":0,"teeth":0,"gem":0})");
    EXPECT_EQ(reopened->GetString("BuildRemainData"),
              R"({"AreaBuildRemainDatas":[{"areaNo":1,"id":1,"buildType":1,"remainCount":4}]})");
}

} // namespace
} // namespace chiefdom
