/*
 * Writes and reads PNG files through libpng's simplified png_image interface, with pixels passed
 * as tightly packed 8-bit RGBA.
 */
#include "render/Png.h"

#include "engine/platform/Log.h"

#include <fmt/format.h>
#include <png.h>

#include <cstring>

namespace chiefdom {

bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgba) {
    if (width <= 0 || height <= 0 || !rgba) {
        LogError(fmt::format("Screenshot '{}': nothing to write ({}x{})", path, width, height));
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // The stride of width * 4 is positive, so the first row in memory becomes the top row.
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgba, width * 4, nullptr)) {
        LogError(fmt::format("Screenshot '{}' not written: {}", path, image.message));
        png_image_free(&image);
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
    // Computed in size_t so that large sizes do not overflow int. A 2x2 picture needs 16 bytes;
    // extra bytes are ignored, and zero sizes are left for the pointer overload to reject.
    if (rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4u) {
        LogError(fmt::format("Screenshot '{}': {} bytes for {}x{}", path, rgba.size(), width, height));
        return false;
    }
    return WritePng(path, width, height, rgba.data());
}

// On failure width and height stay unchanged, but rgba may already have been resized and cleared.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        LogError(fmt::format("PNG '{}' not read: {}", path, image.message));
        png_image_free(&image);
        return false;
    }
    // Must be set between the two read steps: PNG_IMAGE_SIZE depends on it, and libpng converts
    // the file's own format to it.
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    // Stride 0 means rows without padding, matching the buffer just sized.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        LogError(fmt::format("PNG '{}' not read: {}", path, image.message));
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

} // namespace chiefdom
