#pragma once
// The wallet record's cipher: AES-256-CBC, PKCS#7 padding, a zero IV, standard Base64 without line
// breaks. The fixed IV makes equal wallets encrypt to equal texts; the key must never change between
// versions or stored wallets become unreadable.
#include <optional>
#include <string>
#include <string_view>

namespace chiefdom {

class AES256Cipher {
public:
    static constexpr size_t kKeySize = 32;

    // Base64 of the ciphertext, or "" when the key is not 32 bytes (logged).
    static std::string AES_encrypt(std::string_view Input, std::string_view key);
    // The plaintext, or "" when the text cannot be decrypted (logged). Use TryDecrypt to tell a failure
    // from an empty plaintext.
    static std::string AES_decrypt(std::string_view Input, std::string_view key);

    static std::optional<std::string> TryEncrypt(std::string_view Input, std::string_view key);
    // Sets the cipher library up on the calling thread. Call it on the game's thread before another thread
    // (the settings store's writer) encrypts: a library set up on a short-lived thread keeps that thread's
    // state for good.
    static void Prepare();
    // No value for text that is not Base64, not a whole number of blocks, or fails the padding check.
    static std::optional<std::string> TryDecrypt(std::string_view Input, std::string_view key);
};

// The built-in save key (the build setting CHIEFDOM_DEFAULT_SAVE_KEY).
std::string_view DefaultSaveKey();
// The key in use: the one set with SetSaveKey, else the environment's CHIEFDOM_SAVE_KEY, else the built-in
// key. A key that is not 32 bytes long is refused (logged without the key) and the next source is used.
std::string SaveKey();
// Sets the key for this run; an empty key clears it. False (and no change) for a key of the wrong size.
bool SetSaveKey(std::string key);

} // namespace chiefdom
