// chiefdom-tool save decrypt|encrypt: converts between the stored wallet text and its JSON, stdin to stdout.
#include "tool/ToolCommands.h"

#include "game/data/AES256Cipher.h"

#include <iostream>
#include <iterator>
#include <string>

namespace chiefdom::tool {

namespace {

// Stream buffer iterators read up to end of file without skipping white space, so line breaks
// inside the input survive.
std::string ReadStdin() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

// An empty key here means that --key was left out, since CheckKeyOption stops an explicit empty
// value before the command is queued.
std::string KeyOrDefault(const std::string& key) { return key.empty() ? SaveKey() : key; }

// --key given with an empty value would quietly fall back to the built-in key.
bool CheckKeyOption(const char* command, const CLI::Option* option) {
    if (option->count() == 0 || !option->as<std::string>().empty()) return true;
    std::cerr << "save " << command << ": --key is empty; give the 32-byte key, or leave --key out for the "
              << "game's key\n";
    // The callback queues no work after a false, so this code is what main returns.
    ExitCode() = 2;
    return false;
}

int Decrypt(const std::string& key) {
    const std::string k = KeyOrDefault(key);
    // The length is checked before stdin is read, so a key of the wrong size fails at once and
    // gets its own message.
    if (k.size() != AES256Cipher::kKeySize) {
        std::cerr << "save decrypt: the key must be " << AES256Cipher::kKeySize << " bytes long\n";
        return 1;
    }
    auto plain = AES256Cipher::TryDecrypt(ReadStdin(), k);
    if (!plain) {
        std::cerr << "save decrypt: the input is not a record encrypted with this key "
                     "(bad Base64, length or padding)\n";
        return 1;
    }
    // Encrypt drops one final line break again, so the output of one command can be piped into the
    // other.
    std::cout << *plain << '\n';
    return 0;
}

int Encrypt(const std::string& key) {
    // Below, "\r\n" has to be tested before '\n', or a stray '\r' would stay in the record. Input
    // "{}\r\n" becomes "{}", and of two final line breaks one is kept.
    std::string text = ReadStdin();
    // One final line break is the terminal's, not the record's (decrypt adds one).
    if (text.ends_with("\r\n")) text.resize(text.size() - 2);
    else if (text.ends_with('\n')) text.pop_back();
    auto cipher = AES256Cipher::TryEncrypt(text, KeyOrDefault(key));
    if (!cipher) {
        std::cerr << "save encrypt: the key must be " << AES256Cipher::kKeySize << " bytes long\n";
        return 1;
    }
    std::cout << *cipher << '\n';
    return 0;
}

RegisterCommand reg([](CLI::App& app) {
    auto* save = app.add_subcommand("save", "The encrypted wallet record");
    save->require_subcommand(1);
    // The queued work reads these keys long after this lambda has returned, so they are static,
    // and each command has its own.
    static std::string decryptKey;
    static std::string encryptKey;
    auto* decrypt = save->add_subcommand("decrypt", "Read the stored text on stdin, print the record's JSON");
    auto* decryptKeyOption =
        decrypt->add_option("--key", decryptKey, "32-byte key (default: CHIEFDOM_SAVE_KEY or the built-in key)");
    // The key option is checked as soon as the callback runs, but reading stdin waits in the queue
    // until main has checked the shared options.
    decrypt->callback([decryptKeyOption] {
        if (CheckKeyOption("decrypt", decryptKeyOption)) RunAfterParsing([] { ExitCode() = Decrypt(decryptKey); });
    });
    auto* encrypt = save->add_subcommand(
        "encrypt", "Read a record's JSON on stdin (one final line break dropped), print the stored text");
    auto* encryptKeyOption =
        encrypt->add_option("--key", encryptKey, "32-byte key (default: CHIEFDOM_SAVE_KEY or the built-in key)");
    encrypt->callback([encryptKeyOption] {
        if (CheckKeyOption("encrypt", encryptKeyOption)) RunAfterParsing([] { ExitCode() = Encrypt(encryptKey); });
    });
});

} // namespace

} // namespace chiefdom::tool
