// The "event" message is written straight into its text instead of through a JSON object; it must
// stay byte for byte what the JSON printer writes, whatever the content holds.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "relay/matching.h"

namespace korvani::relay {
namespace {

using json = nlohmann::json;

TEST(RelayEventMessage, IsWhatTheJsonPrinterWritesForEveryContent) {
    std::string every_ascii_byte;
    for (int c = 0; c < 0x80; ++c)
        every_ascii_byte += static_cast<char>(c);
    struct Case {
        const char* name;
        std::string content;
        int code;
        int sender;
    };
    const Case cases[] = {
        {"the default content", "null", 0, 1},
        {"a request", R"({"UserId":"load-17","PinName":"2","IsBack":"False"})", 3, 4},
        {"a referee broadcast", R"({"UserId":"u","Dice_Number":6,"IsAutoMove":false})", 255, 0},
        {"quotes and backslashes", R"("a\"b\\c\/d")", 7, 2},
        {"whitespace between tokens", "{\n\t\"a\" :\r [1, 2]\f}\b", 9, 3},
        {"every ASCII byte", every_ascii_byte, 1, 12},
        {"empty", "", 0, 0},
        {"text outside ASCII", R"({"UserName":"Zoë 🎲"})", 5, 1},
        {"bytes that are not UTF-8", std::string("{\"a\":\"\xff\xc3\"}"), 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json message{{"op", "event"},
                           {"code", static_cast<std::uint8_t>(c.code)},
                           {"content", c.content},
                           {"sender", c.sender}};
        EXPECT_EQ(EventMessage(static_cast<std::uint8_t>(c.code), c.content, c.sender),
                  Dump(message));
    }
}

}  // namespace
}  // namespace korvani::relay
