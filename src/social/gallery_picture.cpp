/*
 * Turns the bytes of a picked file into a JPEG with a fixed longer side, and separately encodes
 * bytes as Base64 text. ScaleForUpload checks the file size, tells PNG from JPEG by the leading
 * bytes, decodes to RGB, resamples and encodes again; a failed step ends in nullopt with a message
 * in `error`. The steps hand an Rgb buffer from one to the next, and nothing is kept between
 * calls.
 */
#include "social/gallery_picture.h"

#include <png.h>
#include <sodium.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace korvani::social {
namespace {

// Checked against the dimensions in the header before pixels are allocated, since a small file can
// declare a huge picture. At the limit the buffer takes 8192 * 8192 * 3 = 201326592 bytes.
constexpr int kDecodeSideMax = 8192;

// Rows follow one another without padding, so pixel (x, y) starts at (y * width + x) * 3. With a
// width of 4, pixel (1, 2) starts at byte 27.
struct Rgb {
    int width = 0, height = 0;
    std::vector<std::uint8_t> data;  // 3 bytes a pixel
};

bool DecodePng(std::string_view bytes, Rgb& out, std::string& error) {
    png_image image;
    // libpng's simplified API expects the struct zeroed and the version set before reading begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = "The picture could not be read";
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kDecodeSideMax ||
        image.height > kDecodeSideMax) {
        png_image_free(&image);
        error = "The picture is too large";
        return false;
    }
    // The format has to be chosen before PNG_IMAGE_SIZE, which depends on it. libpng converts
    // other PNG layouts to these three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.data.resize(PNG_IMAGE_SIZE(image));
    // With no background given, libpng blends transparency over what the buffer holds. The resize
    // filled it with zeros, so transparent areas turn black.
    if (!png_image_finish_read(&image, nullptr, out.data.data(), 0, nullptr)) {
        png_image_free(&image);
        error = "The picture could not be read";
        return false;
    }
    return true;
}

bool DecodeJpeg(std::string_view bytes, Rgb& out, std::string& error) {
    tjhandle handle = tjInitDecompress();
    if (!handle) {
        error = "The picture could not be read";
        return false;
    }
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    // The dimensions are looked at only once the header was read successfully, and the buffer is
    // allocated only when they pass.
    bool ok =
        tjDecompressHeader3(handle, src, size, &width, &height, &subsampling, &colourspace) == 0 &&
        width > 0 && height > 0 && width <= kDecodeSideMax && height <= kDecodeSideMax;
    if (ok) {
        out.width = width;
        out.height = height;
        out.data.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
        ok = tjDecompress2(handle, src, size, out.data.data(), width, 0, height, TJPF_RGB,
                           TJFLAG_ACCURATEDCT) == 0;
    }
    tjDestroy(handle);
    if (!ok) error = "The picture could not be read";
    return ok;
}

// Each target pixel takes the bilinear sample of the source at its relative position.
Rgb Scale(const Rgb& in, int width, int height) {
    Rgb out;
    out.width = width;
    out.height = height;
    out.data.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    const auto at = [&](int x, int y, int c) {
        // Neighbours outside the picture repeat its edge pixel, which lets the loops below ask for
        // x0 = -1 or one past the end.
        x = std::clamp(x, 0, in.width - 1);
        y = std::clamp(y, 0, in.height - 1);
        return static_cast<float>(
            in.data[(static_cast<std::size_t>(y) * static_cast<std::size_t>(in.width) +
                     static_cast<std::size_t>(x)) *
                        3 +
                    static_cast<std::size_t>(c)]);
    };
    for (int y = 0; y < height; ++y) {
        // The halves align pixel centres. Shrinking 4 pixels to 2, target 0 samples at 0.5, the
        // mean of pixels 0 and 1. Enlarging 2 to 4, it samples at -0.25, which needs floor (-1)
        // rather than a cast (0) to keep the fraction between 0 and 1.
        const float sy = (static_cast<float>(y) + 0.5f) * static_cast<float>(in.height) /
                             static_cast<float>(height) -
                         0.5f;
        const int y0 = static_cast<int>(std::floor(sy));
        const float fy = sy - static_cast<float>(y0);
        for (int x = 0; x < width; ++x) {
            const float sx = (static_cast<float>(x) + 0.5f) * static_cast<float>(in.width) /
                                 static_cast<float>(width) -
                             0.5f;
            const int x0 = static_cast<int>(std::floor(sx));
            const float fx = sx - static_cast<float>(x0);
            for (int c = 0; c < 3; ++c) {
                const float top = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
                const float bottom = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
                const float v = top * (1 - fy) + bottom * fy;
                out.data[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                             3 +
                         static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    }
    return out;
}

std::string EncodeJpeg(const Rgb& rgb) {
    tjhandle handle = tjInitCompress();
    if (!handle) return {};
    // Given a null buffer, tjCompress2 allocates one itself, which tjFree must release once the
    // bytes are copied out. An empty string tells the caller that encoding failed.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::string out;
    if (tjCompress2(handle, rgb.data.data(), rgb.width, 0, rgb.height, TJPF_RGB, &buffer, &size,
                    TJSAMP_420, 85, TJFLAG_ACCURATEDCT) == 0)
        out.assign(reinterpret_cast<const char*>(buffer), size);
    if (buffer) tjFree(buffer);
    tjDestroy(handle);
    return out;
}

}  // namespace

std::optional<ScaledPicture> ScaleForUpload(std::string_view bytes, std::string& error) {
    if (bytes.empty() || bytes.size() > kPickedFileBytesMax) {
        error = bytes.empty() ? "The picture is empty" : "The picture is too large";
        return std::nullopt;
    }
    Rgb rgb;
    const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
    // The length tests come first because the signature checks read 8 and 3 bytes.
    const bool png = bytes.size() >= 8 && png_sig_cmp(u, 0, 8) == 0;
    const bool jpeg = bytes.size() >= 3 && u[0] == 0xFF && u[1] == 0xD8 && u[2] == 0xFF;
    if (!png && !jpeg) {
        error = "This file is not a picture";
        return std::nullopt;
    }
    if (!(png ? DecodePng(bytes, rgb, error) : DecodeJpeg(bytes, rgb, error))) return std::nullopt;
    const int longer = std::max(rgb.width, rgb.height);
    // Smaller pictures are enlarged as well, since k may exceed 1. Both decoders refuse a zero
    // side, so `longer` is at least 1. The lower bound of 1 below matters for thin pictures: at k
    // = 0.25, a height of 1 would round to 0.
    const double k = static_cast<double>(kUploadLongSidePixels) / longer;
    const int width = std::max(1, static_cast<int>(std::lround(rgb.width * k)));
    const int height = std::max(1, static_cast<int>(std::lround(rgb.height * k)));
    ScaledPicture out;
    out.width = width;
    out.height = height;
    out.jpeg = EncodeJpeg(Scale(rgb, width, height));
    if (out.jpeg.empty()) {
        error = "The picture could not be encoded";
        return std::nullopt;
    }
    return out;
}

std::string Base64(std::string_view bytes) {
    // The computed length includes the terminating zero that sodium writes, and the resize below
    // cuts it off: 3 bytes reserve 5 characters and leave 4.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace korvani::social
