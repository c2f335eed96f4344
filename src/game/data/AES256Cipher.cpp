/*
 * Encrypts text with AES-256-CBC into Base64, decrypts it again, and picks the save key. The Try
 * functions do the work and report failure as no value; AES_encrypt and AES_decrypt wrap them and
 * turn failure into an empty string. The cipher functions take the key as an argument and never
 * call SaveKey themselves, so a caller must pass the same key both ways. The key set by SetSaveKey
 * lives in one static string that SaveKey consults first.
 */
#include "game/data/AES256Cipher.h"

#include "engine/platform/Log.h"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <memory>
#include <vector>

#ifndef CHIEFDOM_DEFAULT_SAVE_KEY
#define CHIEFDOM_DEFAULT_SAVE_KEY "Kp4Rw9Tz#Lm2Qx7Vb5Nc8Hd3Yf6Gs1J!"
#endif
// sizeof counts the terminating NUL, hence the minus 1. DefaultSaveKey and SaveKey hand this key
// out without a length check of their own, so a wrong size has to stop the build here.
static_assert(sizeof(CHIEFDOM_DEFAULT_SAVE_KEY) - 1 == 32, "the save key must be 32 bytes");

namespace chiefdom {

namespace {

// Lets the early returns below free the context without cleanup code of their own.
struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// CBC takes a 16-byte IV, one AES block. Encryption and decryption must share it, or the first
// block of the plaintext comes back changed.
constexpr unsigned char kZeroIv[16] = {};

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::string Base64Encode(const std::vector<unsigned char>& data) {
    // Four characters per started group of three bytes: 16 bytes give 4 * (18 / 3) = 24.
    // EVP_EncodeBlock also writes a NUL after them, which lands on the string's own terminator.
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                  static_cast<int>(data.size()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

// Strict standard Base64: whole quads, the alphabet only, at most two '=' at the very end.
std::optional<std::vector<unsigned char>> Base64Decode(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    for (size_t i = 0; i < text.size() - padding; ++i)
        if (!IsBase64Char(text[i])) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), Bytes(text), static_cast<int>(text.size()));
    if (n < 0 || static_cast<size_t>(n) < padding) return std::nullopt;
    // EVP_DecodeBlock counts the '=' places as zero bytes, so they are cut off here: 24 characters
    // ending in "==" decode to 18, and 16 remain.
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

std::string_view TrimSpaces(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

bool CheckKey(std::string_view key, std::string_view op) {
    if (key.size() == AES256Cipher::kKeySize) return true;
    LogError(fmt::format("{}: the key must be {} bytes long, not {}", op, AES256Cipher::kKeySize, key.size()));
    return false;
}

// An empty string means that no key has been set. The static is built on first call, so it is
// ready whenever SaveKey or SetSaveKey runs.
std::string& KeyOverride() {
    static std::string key;
    return key;
}

} // namespace

std::optional<std::string> AES256Cipher::TryEncrypt(std::string_view Input, std::string_view key) {
    if (!CheckKey(key, "AES_encrypt")) return std::nullopt;
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    // PKCS#7 adds 1 to 16 bytes, so one extra block is enough: 5 bytes become 16, and 16 become
    // 32.
    std::vector<unsigned char> out(Input.size() + 16);
    int len = 0;
    int total = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, Bytes(key), kZeroIv) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &len, Bytes(Input), static_cast<int>(Input.size())) != 1) {
        LogError("AES_encrypt: the cipher failed");
        return std::nullopt;
    }
    // Update writes whole blocks only; Final puts the padded last block after them. For 20 bytes
    // of input, each writes 16 and the total is 32.
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &len) != 1) {
        LogError("AES_encrypt: the cipher failed");
        return std::nullopt;
    }
    total += len;
    out.resize(static_cast<size_t>(total));
    return Base64Encode(out);
}

void AES256Cipher::Prepare() { OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr); }

std::optional<std::string> AES256Cipher::TryDecrypt(std::string_view Input, std::string_view key) {
    // Failures here are silent, unlike in TryEncrypt; AES_decrypt does the logging for its
    // callers.
    if (key.size() != kKeySize) return std::nullopt;
    auto data = Base64Decode(TrimSpaces(Input));
    // Padding makes even an empty plaintext one full block, so a valid record is never empty here.
    if (!data || data->empty() || data->size() % 16 != 0) return std::nullopt;
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    std::string out(data->size() + 16, '\0');
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, Bytes(key), kZeroIv) != 1 ||
        EVP_DecryptUpdate(ctx.get(), outBytes, &len, data->data(), static_cast<int>(data->size())) != 1)
        return std::nullopt;
    int total = len;
    // Final strips the padding and fails when it is malformed, which is how a wrong key usually
    // shows.
    if (EVP_DecryptFinal_ex(ctx.get(), outBytes + total, &len) != 1) return std::nullopt;
    total += len;
    out.resize(static_cast<size_t>(total));
    return out;
}

std::string AES256Cipher::AES_encrypt(std::string_view Input, std::string_view key) {
    // A success is never empty, since one block already gives 24 characters; "" therefore means
    // failure.
    return TryEncrypt(Input, key).value_or(std::string());
}

std::string AES256Cipher::AES_decrypt(std::string_view Input, std::string_view key) {
    if (!CheckKey(key, "AES_decrypt")) return {};
    auto plain = TryDecrypt(Input, key);
    if (!plain) {
        LogError("AES_decrypt: the text is not a valid encrypted record (bad Base64, length, key or padding)");
        return {};
    }
    return *plain;
}

std::string_view DefaultSaveKey() { return CHIEFDOM_DEFAULT_SAVE_KEY; }

std::string SaveKey() {
    if (!KeyOverride().empty()) return KeyOverride();
    // A variable that is set but empty counts as not set and is not logged.
    if (const char* env = std::getenv("CHIEFDOM_SAVE_KEY"); env && *env) {
        std::string_view key(env);
        if (key.size() == AES256Cipher::kKeySize) return std::string(key);
        // Limits the message to once per run, however often the key is asked for.
        static bool reported = false;
        if (!reported) {
            reported = true;
            LogError(fmt::format("CHIEFDOM_SAVE_KEY must be {} bytes long, not {}; the built-in key is used",
                                 AES256Cipher::kKeySize, key.size()));
        }
    }
    return std::string(DefaultSaveKey());
}

bool SetSaveKey(std::string key) {
    // An empty key passes the check because SaveKey reads an empty override as none.
    if (!key.empty() && key.size() != AES256Cipher::kKeySize) {
        LogError(fmt::format("save key must be {} bytes long, not {}; unchanged", AES256Cipher::kKeySize,
                             key.size()));
        return false;
    }
    KeyOverride() = std::move(key);
    return true;
}

} // namespace chiefdom
