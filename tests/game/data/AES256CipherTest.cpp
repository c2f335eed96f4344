/*
 * Exercises the save cipher in three ways: round trips with the shape of the ciphertext, refusal
 * of bad input and keys, and a comparison with the openssl command line. The Try functions report
 * failure as an empty optional, while AES_encrypt and AES_decrypt turn it into an empty string
 * plus a log line that LogCapture collects. The cipher tests pass their key in explicitly, so they
 * do not depend on the environment. SaveKeySources is the one test that changes the process-wide
 * key sources, and it clears them before it ends.
 */
#include "game/data/AES256Cipher.h"

#include "engine/platform/Log.h"
#include "game/data/TempFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace chiefdom {
namespace {

const std::string kWallet = R"({"playArea":1,"stageLoop":0,"gold":120,"meat":0,"teeth":7,"gem":0})";
// Exactly 32 characters, so the length check accepts it and a failure with it comes from the
// mismatch, not from its size.
const std::string kOtherKey = "0123456789abcdef0123456789ABCDEF";

bool LogMentions(const LogCapture& log, std::string_view text) {
    for (const auto& l : log.lines())
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

TEST(AES256Cipher, SameWalletGivesSameTextAndRoundTrips) {
    const std::string key(DefaultSaveKey());
    const std::string a = AES256Cipher::AES_encrypt(kWallet, key);
    // Equal input must give equal text: nothing random may enter the ciphertext, or the comparison
    // with openssl further down could not hold.
    EXPECT_EQ(a, AES256Cipher::AES_encrypt(kWallet, key));
    EXPECT_EQ(AES256Cipher::AES_decrypt(a, key), kWallet);
    EXPECT_NE(a, AES256Cipher::AES_encrypt(kWallet, kOtherKey));

    // Padded Base64 of whole blocks, one line.
    for (size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 100u}) {
        const std::string plain(n, 'x');
        const std::string c = AES256Cipher::AES_encrypt(plain, key);
        // Padding adds 1 to 16 bytes, so a full last block gains another one: n = 16 gives 32
        // bytes, and Base64 makes 4 * (34 / 3) = 44 characters of them.
        const size_t cipherBytes = (n / 16 + 1) * 16;
        EXPECT_EQ(c.size(), 4 * ((cipherBytes + 2) / 3)) << n;
        EXPECT_EQ(c.find_first_of("\r\n"), std::string::npos);
        auto back = AES256Cipher::TryDecrypt(c, key);
        ASSERT_TRUE(back) << n;
        EXPECT_EQ(*back, plain);
    }
    const std::string utf8 = "{\"name\":\"추장\"}";
    EXPECT_EQ(AES256Cipher::AES_decrypt(AES256Cipher::AES_encrypt(utf8, key), key), utf8);
}

TEST(AES256Cipher, EmptyPlaintextIsNotAFailure) {
    const std::string key(DefaultSaveKey());
    auto plain = AES256Cipher::TryDecrypt(AES256Cipher::AES_encrypt("", key), key);
    // The optional is what tells an empty result from a failure; the string that AES_decrypt
    // returns looks the same in both cases.
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, "");
}

TEST(AES256Cipher, BadInputFailsWithoutCrashingOrLeakingTheKey) {
    const std::string key(DefaultSaveKey());
    const std::string good = AES256Cipher::AES_encrypt(kWallet, key);
    std::string flipped = good;
    // The 66-byte wallet encrypts to 80 bytes, which is 108 Base64 characters ending in one '='.
    // The third character from the end is therefore data: the text still decodes at full length
    // and the damage stays in the last block.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A'; // last block, padding broken
    const std::string wrongKey = AES256Cipher::AES_encrypt(kWallet, kOtherKey);
    struct Case {
        const char* name;
        std::string input;
    };
    // The cases go from Base64 faults to cipher faults. "QUJD" decodes to 3 bytes, less than a
    // block, and the zeros decode to exactly 16, so that case gets as far as the padding check.
    // Cutting 4 characters from the wallet text leaves 78 bytes, not a multiple of 16.
    const Case cases[] = {
        {"empty", ""},
        {"not base64", "not base64!"},
        {"bad length", "QUJDRA"},
        {"padding inside", "QQ==QUJD"},
        {"not whole blocks", "QUJD"},
        {"one block of zeros", "AAAAAAAAAAAAAAAAAAAAAA=="},
        {"damaged last block", flipped},
        {"other key", wrongKey},
        {"truncated", good.substr(0, good.size() - 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(AES256Cipher::TryDecrypt(c.input, key).has_value());
        // Created after the TryDecrypt call, so the captured lines come from AES_decrypt alone.
        LogCapture log;
        EXPECT_EQ(AES256Cipher::AES_decrypt(c.input, key), "");
        EXPECT_TRUE(log.Contains("AES_decrypt"));
        EXPECT_FALSE(LogMentions(log, key));
    }
}

TEST(AES256Cipher, KeysMustBe32Bytes) {
    LogCapture log;
    EXPECT_FALSE(AES256Cipher::TryEncrypt(kWallet, "short-key"));
    EXPECT_EQ(AES256Cipher::AES_encrypt(kWallet, "short-key"), "");
    // The inner call uses a valid key, so there is real ciphertext and the empty result comes from
    // the key check in decryption.
    EXPECT_EQ(AES256Cipher::AES_decrypt(AES256Cipher::AES_encrypt(kWallet, kOtherKey), "short-key"), "");
    EXPECT_TRUE(log.Contains("32 bytes"));
    EXPECT_FALSE(LogMentions(log, "short-key"));
}

TEST(AES256Cipher, SaveKeySources) {
    EXPECT_EQ(DefaultSaveKey(), "Kp4Rw9Tz#Lm2Qx7Vb5Nc8Hd3Yf6Gs1J!");
    ::unsetenv("CHIEFDOM_SAVE_KEY");
    EXPECT_EQ(SaveKey(), DefaultSaveKey());

    ::setenv("CHIEFDOM_SAVE_KEY", kOtherKey.c_str(), 1);
    EXPECT_EQ(SaveKey(), kOtherKey);
    {
        LogCapture log;
        ::setenv("CHIEFDOM_SAVE_KEY", "too-short", 1);
        EXPECT_EQ(SaveKey(), DefaultSaveKey());
        EXPECT_FALSE(LogMentions(log, "too-short"));
    }

    const std::string setKey = "ZYXWVUTSRQPONMLKJIHGFEDCBA987654";
    EXPECT_TRUE(SetSaveKey(setKey));
    EXPECT_EQ(SaveKey(), setKey);
    {
        LogCapture log;
        EXPECT_FALSE(SetSaveKey("nope"));
        EXPECT_FALSE(LogMentions(log, "nope"));
    }
    // A refused key must leave the earlier one in force.
    EXPECT_EQ(SaveKey(), setKey);
    // The set key and the variable outlive this test body, so both are cleared for tests that run
    // later in the same process.
    EXPECT_TRUE(SetSaveKey(""));
    ::unsetenv("CHIEFDOM_SAVE_KEY");
    EXPECT_EQ(SaveKey(), DefaultSaveKey());
}

// ---- the openssl command line as an independent implementation ----

bool HaveOpenSsl() { return std::system("command -v openssl >/dev/null 2>&1") == 0; }

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Unsigned, because a byte from 0x80 up would be negative as a signed char and index before
    // the digits. 0xA7 gives "a7".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// -K passes the raw key in hex, so openssl derives nothing from a password, and -A keeps the
// Base64 on one line as the cipher does. The paths stand in single quotes for the shell and must
// not contain one.
std::string OpenSslCommand(bool decrypt, const std::string& in, const std::string& out) {
    return "openssl enc -aes-256-cbc " + std::string(decrypt ? "-d " : "") + "-K " +
           Hex(DefaultSaveKey()) + " -iv 00000000000000000000000000000000 -base64 -A -in '" + in +
           "' -out '" + out + "' 2>/dev/null";
}

TEST(AES256Cipher, MatchesTheOpensslCommandLine) {
    if (!HaveOpenSsl()) GTEST_SKIP() << "openssl is not on PATH";
    const std::string key(DefaultSaveKey());
    test::TempDir dir;
    for (const std::string& plain : {kWallet, std::string("x"), std::string(16, 'a'), std::string()}) {
        SCOPED_TRACE(plain);
        // Ours → openssl.
        const std::string ours = AES256Cipher::AES_encrypt(plain, key);
        const auto cipherFile = dir.Write("ours.b64", ours);
        ASSERT_EQ(std::system(OpenSslCommand(true, cipherFile.string(), (dir.path() / "theirs.txt").string()).c_str()), 0);
        EXPECT_EQ(dir.Read("theirs.txt"), plain);
        // openssl → ours.
        const auto plainFile = dir.Write("plain.txt", plain);
        ASSERT_EQ(std::system(OpenSslCommand(false, plainFile.string(), (dir.path() / "theirs.b64").string()).c_str()), 0);
        // Trailing line breaks are not part of the Base64 text and would spoil the exact
        // comparison with ours.
        std::string theirs = dir.Read("theirs.b64");
        while (!theirs.empty() && (theirs.back() == '\n' || theirs.back() == '\r')) theirs.pop_back();
        EXPECT_EQ(theirs, ours);
        EXPECT_EQ(AES256Cipher::AES_decrypt(theirs, key), plain);
    }
}

} // namespace
} // namespace chiefdom
