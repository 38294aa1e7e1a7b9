/*
 * Decodes an uploaded PNG or JPEG to plain pixels and encodes those again, so only what the pixels
 * hold goes into the result. Reencode drives it: DecodePicture picks the decoder by the leading
 * bytes, and the matching encoder writes the same format. Sizes are checked from the file's header
 * before the pixel buffer is allocated, which bounds the memory a small file can ask for.
 */
#include "api/picture.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <memory>

namespace korvani::api {

namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

bool LooksLikeJpeg(std::string_view b) {
    // The casts matter where char is signed: there 0xFF would read as -1 and never compare equal.
    return b.size() > 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
           static_cast<unsigned char>(b[1]) == 0xD8 && static_cast<unsigned char>(b[2]) == 0xFF;
}

struct TjCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjCloser>;

std::string TooLarge(const PictureLimits& limits) {
    return "The picture is larger than " + std::to_string(limits.side_pixels_max) + " x " +
           std::to_string(limits.side_pixels_max) + " pixels";
}

bool DecodePng(std::string_view bytes, const PictureLimits& limits, Pixels& out,
               std::string& error) {
    // The simplified API keeps libpng's longjmp inside libpng.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = "The picture could not be read";
        return false;
    }
    if (image.width == 0 || image.height == 0 ||
        image.width > static_cast<png_uint_32>(limits.side_pixels_max) ||
        image.height > static_cast<png_uint_32>(limits.side_pixels_max)) {
        // libpng releases the image itself when one of its calls fails; here no call failed, so
        // the opened read has to be freed by hand.
        png_image_free(&image);
        error = image.width == 0 || image.height == 0 ? "The picture could not be read"
                                                      : TooLarge(limits);
        return false;
    }
    // Set before PNG_IMAGE_SIZE, which computes from it. It also makes libpng convert grey,
    // palette and 16-bit files, so the pixels arrive as four 8-bit channels.
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.channels = 4;
    out.data.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out.data.data(), 0, nullptr)) {
        png_image_free(&image);
        error = "The picture could not be read";
        return false;
    }
    return true;
}

bool DecodeJpeg(std::string_view bytes, const PictureLimits& limits, Pixels& out,
                std::string& error) {
    TjHandle tj(tjInitDecompress());
    if (!tj) {
        error = "The picture could not be read";
        return false;
    }
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.get(), src, size, &width, &height, &subsampling, &colorspace) != 0 ||
        width <= 0 || height <= 0) {
        error = "The picture could not be read";
        return false;
    }
    if (width > limits.jpeg_side_pixels_max || height > limits.jpeg_side_pixels_max) {
        error = TooLarge(limits);
        return false;
    }
    // The largest of the decoder's reducing scales (1/8 steps) that fits the stored size.
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    int best_w = 0, best_h = 0;
    for (int i = 0; factors && i < count; ++i) {
        if (factors[i].num > factors[i].denom) continue;  // never enlarge
        const int w = TJSCALED(width, factors[i]);
        const int h = TJSCALED(height, factors[i]);
        // Example at a limit of 2048: 6000 x 4000 gives 2250 x 1500 at 3/8, too wide, and 1500 x
        // 1000 at 2/8, which wins. A picture already within the limit keeps its size through 1/1.
        // The product is evaluated only once both sides fit, so with the default limits it cannot
        // overflow int.
        if (w <= limits.side_pixels_max && h <= limits.side_pixels_max && w * h > best_w * best_h) {
            best_w = w;
            best_h = h;
        }
    }
    if (best_w == 0) {
        error = TooLarge(limits);
        return false;
    }
    out.width = best_w;
    out.height = best_h;
    out.channels = 3;
    // Rows are packed without padding, as the pitch of 0 below tells the decoder, and best_w and
    // best_h make it choose the scale found above. TJFLAG_LIMITSCANS stops progressive files with
    // an excessive number of scans, which cost much time for few bytes.
    out.data.assign(static_cast<std::size_t>(best_w) * best_h * 3, 0);
    // A damaged file (a warning) is refused as well: what it decodes to is not what was sent.
    if (tjDecompress2(tj.get(), src, size, out.data.data(), best_w, 0, best_h, TJPF_RGB,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
        error = "The picture could not be read";
        return false;
    }
    return true;
}

}  // namespace

bool DecodePicture(std::string_view bytes, const PictureLimits& limits, PictureFormat& format,
                   Pixels& out, std::string& error) {
    // Clears what an earlier call left. A decoder that fails late can still leave a size and
    // partial pixels here, so out counts only when the answer is true.
    out = {};
    if (bytes.size() > kPngSignature.size() && bytes.substr(0, 8) == kPngSignature) {
        format = PictureFormat::Png;
        return DecodePng(bytes, limits, out, error);
    }
    if (LooksLikeJpeg(bytes)) {
        format = PictureFormat::Jpeg;
        return DecodeJpeg(bytes, limits, out, error);
    }
    error = "Only PNG or JPEG pictures are accepted";
    return false;
}

std::string EncodePng(const Pixels& pixels) {
    if (pixels.width <= 0 || pixels.height <= 0 || (pixels.channels != 3 && pixels.channels != 4))
        return {};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pixels.width);
    image.height = static_cast<png_uint_32>(pixels.height);
    image.format = pixels.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Called twice: without a buffer it only computes the size, then it writes into a string of
    // that size. The pixel data must hold width * height * channels bytes, since neither call can
    // check it.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data.data(), 0, nullptr))
        return {};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data.data(), 0, nullptr))
        return {};
    out.resize(size);
    return out;
}

std::string EncodeJpeg(const Pixels& pixels, int quality) {
    if (pixels.width <= 0 || pixels.height <= 0 || (pixels.channels != 3 && pixels.channels != 4))
        return {};
    TjHandle tj(tjInitCompress());
    if (!tj) return {};
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj.get(), pixels.data.data(), pixels.width, 0, pixels.height,
                               pixels.channels == 4 ? TJPF_RGBA : TJPF_RGB, &jpeg, &size,
                               TJSAMP_420, quality, 0);
    std::string out;
    // tjCompress2 allocates the buffer because jpeg starts as null, so it is copied and then
    // released with tjFree, after a failure too.
    if (rc == 0 && jpeg) out.assign(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return out;
}

CleanPicture Reencode(std::string_view upload, const PictureLimits& limits) {
    CleanPicture result;
    Pixels pixels;
    if (!DecodePicture(upload, limits, result.format, pixels, result.error)) return result;
    result.bytes = result.format == PictureFormat::Png ? EncodePng(pixels) : EncodeJpeg(pixels);
    if (result.bytes.empty()) {
        result.error = "The picture could not be stored";
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace korvani::api
