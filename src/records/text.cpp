/*
 * Tests a text for blankness and prints it for diagnostics.
 */
#include "records/text.h"

#include <algorithm>
#include <cctype>
#include <ostream>

namespace korvani::records {

bool Text::IsBlank() const {
    // all_of is true on an empty range, which covers null too.
    return std::all_of(value_.begin(), value_.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

std::ostream& operator<<(std::ostream& out, const Text& text) {
    if (text.is_null()) return out << "null";
    return out << '"' << text.str() << '"';
}

}  // namespace korvani::records
