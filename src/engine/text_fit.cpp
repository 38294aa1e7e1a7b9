/*
 * Lays out text by estimate, from character counts and fixed width ratios, not from real font
 * metrics. FitText asks MeasureText for the size of a trial layout, shrinks the font until the
 * text fits its box and, if that is not enough, cuts the text and adds an ellipsis. Finished
 * layouts are kept in a cache shared by later calls, so a label that does not change is measured
 * once until the cache is emptied.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/backend.h"

namespace korvani::engine {
namespace {

// Counts characters by skipping continuation bytes (10xxxxxx), so the two bytes C3 A9 count as
// one.
std::size_t Utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The first `chars` characters of `s` (whole UTF-8 sequences).
std::string Utf8Prefix(const std::string& s, std::size_t chars) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // This byte starts the character after the last one wanted, so the cut never splits a
            // sequence.
            if (n == chars) return s.substr(0, i);
            ++n;
        }
    }
    return s;
}

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026

}  // namespace

// Each character counts as 0.6 of the pixel size (0.64 in bold) and each line as 1.2, rounded up:
// "abc" at 16 px is 29 wide and 20 high. A wrap width of 0 or less turns wrapping off.
std::pair<int, int> RenderBackend::MeasureText(const std::string& utf8, int pixel_size, bool bold,
                                               int wrap_width_px) {
    if (utf8.empty()) return {0, 0};
    const float glyph = static_cast<float>(pixel_size) * (bold ? 0.64f : 0.6f);
    const int line_height = static_cast<int>(std::ceil(static_cast<float>(pixel_size) * 1.2f));
    auto width_of = [glyph](std::size_t chars) {
        return static_cast<int>(std::ceil(glyph * static_cast<float>(chars)));
    };
    std::vector<std::size_t> lines;  // characters per line
    std::size_t start = 0;
    // The test is <= so that a newline at the very end still adds an empty last line.
    while (start <= utf8.size()) {
        const std::size_t nl = utf8.find('\n', start);
        const std::string para =
            utf8.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (wrap_width_px <= 0) {
            lines.push_back(Utf8Length(para));
        } else {
            std::size_t line = 0;  // characters on the current line
            std::size_t pos = 0;
            bool any = false;
            while (pos <= para.size()) {
                const std::size_t sp = para.find(' ', pos);
                const std::size_t word = Utf8Length(
                    para.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos));
                const std::size_t with = any ? line + 1 + word : word;
                // A word moves down only when the line already holds one, so a word wider than the
                // wrap width stays whole and overflows. At 16 px and a width of 50, "aa bb cc"
                // gives lines of 5 and 2 characters.
                if (any && width_of(with) > wrap_width_px) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = with;
                }
                any = true;
                if (sp == std::string::npos) break;
                pos = sp + 1;
            }
            lines.push_back(line);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    std::size_t widest = 0;
    for (std::size_t n : lines)
        widest = std::max(widest, n);
    return {width_of(widest), line_height * static_cast<int>(lines.size())};
}

// The returned reference points into the cache and dies when a later call empties it, so callers
// should not keep it.
const RenderBackend::FittedText& RenderBackend::FitText(const std::string& utf8, int pixel_size,
                                                        bool bold, bool wrap, int box_width_px,
                                                        int box_height_px, int min_pixel_size,
                                                        bool ellipsis) {
    const FitKey key{utf8,         pixel_size,    bold,           wrap,
                     box_width_px, box_height_px, min_pixel_size, ellipsis};
    if (auto it = fitted_.find(key); it != fitted_.end()) return it->second;
    // Labels that change every frame (timers, counters) would grow this without bound.
    if (fitted_.size() > 4096) fitted_.clear();

    // At least 1, because MeasureText reads 0 as no wrapping.
    const int wrap_px = wrap ? std::max(1, box_width_px) : 0;
    auto fits = [&](const std::string& text, int size, FittedText& out) {
        const auto [w, h] = MeasureText(text, size, bold, wrap_px);
        // Filled in even when the text does not fit, so the caller has a layout to fall back on.
        out = FittedText{size, text, w, h};
        return w <= box_width_px && h <= box_height_px;
    };
    FittedText best;
    const int smallest = std::clamp(min_pixel_size, 1, std::max(1, pixel_size));
    if (!fits(utf8, pixel_size, best) && smallest < pixel_size) {
        // The largest size that fits, by bisection (the size a text takes grows with the font).
        int lo = smallest, hi = pixel_size - 1;
        FittedText found;
        bool any = false;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            FittedText trial;
            if (fits(utf8, mid, trial)) {
                found = trial;
                any = true;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        if (any) {
            best = found;
        } else {
            // No size fits: keep the smallest, overflowing, for the ellipsis step or the caller.
            fits(utf8, smallest, best);
        }
    }
    if (ellipsis && (best.width > box_width_px || best.height > box_height_px)) {
        // The longest start of the text that fits with an ellipsis after it.
        const int size = best.pixel_size;
        std::size_t lo = 0, hi = Utf8Length(utf8);
        FittedText found;
        fits(kEllipsis, size, found);
        while (lo < hi) {
            // Rounds up so that lo = mid makes progress: with lo 3 and hi 4, rounding down would
            // try 3 forever.
            const std::size_t mid = (lo + hi + 1) / 2;
            std::string head = Utf8Prefix(utf8, mid);
            while (!head.empty() && head.back() == ' ')
                head.pop_back();
            FittedText trial;
            if (fits(head + kEllipsis, size, trial)) {
                found = trial;
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        best = found;
    }
    return fitted_.emplace(key, std::move(best)).first->second;
}

}  // namespace korvani::engine
