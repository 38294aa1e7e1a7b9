// How the servers write text that came from outside (a client, a peer, a request) into their
// logs. An operator reads the log line by line and tools split it on newlines, so a chosen name
// with a newline in it could otherwise forge a whole line (a "refund ... failed" that someone
// pays out by hand). Every outside string goes through LogText before it reaches spdlog; our own
// words and numbers do not need it. Header only: the relay, the referee and the backend share it
// without a library between them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvani::logtext {

// Outside text longer than this is cut (and marked), so one request cannot flood the log.
inline constexpr std::size_t kLogTextBytesMax = 200;

// `text` with every byte outside printable ASCII written as \xNN and the backslash doubled, so
// the result is one line that reads back unambiguously; cut after kLogTextBytesMax input bytes.
inline std::string LogText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() < kLogTextBytesMax ? text.size() : kLogTextBytesMax);
    std::size_t used = 0;
    for (char ch : text) {
        if (used++ == kLogTextBytesMax) {
            out += "...(" + std::to_string(text.size()) + " bytes)";
            break;
        }
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace korvani::logtext
