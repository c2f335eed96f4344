#pragma once
// A small tmpfs on a fresh folder for one test: a disk that can be filled or made read-only for real, even
// for root (who writes through permission bits). Mounting needs the right to mount; without it ok() is false
// and why() says so, and the test skips or drives the same path another way.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace chiefdom::test {

class ScratchMount {
public:
    explicit ScratchMount(size_t bytes) : options_("size=" + std::to_string(bytes) + ",mode=0777") {
        std::string pattern = (std::filesystem::temp_directory_path() / "chiefdom-mount-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            why_ = "no temp folder";
            return;
        }
        path_ = pattern;
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options_.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~ScratchMount() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool ok() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::filesystem::path& path() const { return path_; }

    // Makes the whole disk read-only (or writable again) for every process.
    bool SetReadOnly(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount(nullptr, path_.c_str(), nullptr, flags, options_.c_str()) == 0;
    }

    // Writes a file until the disk is full, leaving about `leave` bytes (the disk's blocks permitting).
    void Fill(const std::string& name, size_t leave = 0) {
        std::vector<char> block(4096, 'f');
        std::ofstream out(path_ / name, std::ios::binary);
        const size_t want = Free() > leave ? Free() - leave : 0;
        size_t written = 0;
        while (written + block.size() <= want && out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            out.flush();
            if (!out) break;
            written += block.size();
        }
    }

    size_t Free() const {
        std::error_code ec;
        const auto space = std::filesystem::space(path_, ec);
        return ec ? 0 : static_cast<size_t>(space.available);
    }

private:
    std::string options_;
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace chiefdom::test
