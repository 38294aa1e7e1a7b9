// Text that goes into the backend's own HTML pages (the payment page, its answers): every
// character that HTML gives a meaning is written as its entity, so an order id, an amount or a
// provider's message cannot open a tag or end an attribute.
#pragma once

#include <string>
#include <string_view>

namespace korvani::api {

inline std::string HtmlEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace korvani::api
