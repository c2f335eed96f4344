#pragma once
// PNG files for screenshots and the smoke test's reference reads. Pixels are 8-bit RGBA, rows top first.
#include <cstdint>
#include <string>
#include <vector>

namespace chiefdom {

// Writes `rgba` (width * height * 4 bytes). False, with a log line naming the path, when the file
// cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgba);
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);

// Reads any PNG as RGBA. False, with a log line, for a missing or corrupt file.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgba);

} // namespace chiefdom
