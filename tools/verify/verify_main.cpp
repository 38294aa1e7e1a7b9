// korvani-verify: recomputes every roll of an online match from its record and replays the moves
// through the rules (docs/fair-dice.md). The record comes from a file ("-" for standard input) or
// from the backend's api/dicerecord with the player's session token. Prints "all N rolls
// verified" and exits 0, or prints the first disagreement and exits 1; 2 when no record could be
// read at all.
#include <CLI/CLI.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "fairdice/record.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

// 4 MiB, applied to a fetched body only; files and standard input are read whole.
constexpr std::size_t kRecordBytesMax = 4u << 20;

// Keeps letters, digits and four marks, and writes any other byte as a percent sign and two hex
// digits, so "a/b" becomes "a%2Fb". An id holding & or # therefore cannot break the query apart.
std::string UrlEncode(const std::string& s) {
    std::string out;
    // The unsigned type matters: isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            // Room for the percent sign, two digits and the terminating null.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// GET <base>api/dicerecord?MatchId=... with the session token; the body, or an error text.
std::optional<std::string> Fetch(const std::string& base, const std::string& token,
                                 const std::string& match_id, std::string& error) {
    // http://host:port/prefix/
    const std::string scheme = "http://";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (base.rfind(scheme, 0) != 0) {
        error = "the backend address must start with http://";
        return std::nullopt;
    }
    std::string rest = base.substr(scheme.size());
    const auto slash = rest.find('/');
    std::string hostport = rest.substr(0, slash);
    std::string prefix = slash == std::string::npos ? "/" : rest.substr(slash);
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    std::string host = hostport, port = "80";
    // Port 80 stands unless a colon is present; the text after the last colon is then the port.
    if (const auto colon = hostport.rfind(':'); colon != std::string::npos) {
        host = hostport.substr(0, colon);
        port = hostport.substr(colon + 1);
    }
    try {
        boost::asio::io_context io;
        tcp::resolver resolver(io);
        beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(15));
        stream.connect(resolver.resolve(host, port));
        http::request<http::empty_body> req{
            http::verb::get, prefix + "api/dicerecord?MatchId=" + UrlEncode(match_id), 11};
        // HTTP/1.1 requires this header, and it carries the port as given, so it uses hostport
        // rather than host.
        req.set(http::field::host, hostport);
        req.set(http::field::authorization, "Bearer " + token);
        http::write(stream, req);
        beast::flat_buffer buffer;
        // A parser is used instead of a plain response because it accepts a body limit, which must
        // be set before the read. A larger body makes the read throw.
        http::response_parser<http::string_body> parser;
        parser.body_limit(kRecordBytesMax);
        http::read(stream, buffer, parser);
        auto res = parser.release();
        beast::error_code ec;
        // The error_code overload does not throw, so a failed shutdown cannot discard a response
        // that has already been read.
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        // Redirects are not followed: any status but 200 is an error, with the body added to the
        // message.
        if (res.result_int() != 200) {
            error = "the backend answered " + std::to_string(res.result_int()) + ": " + res.body();
            return std::nullopt;
        }
        return res.body();
    } catch (const std::exception& e) {
        // Resolve, connect, write and read failures all arrive here as exceptions and leave as an
        // error text, so main has one failure path.
        error = std::string("cannot fetch the record: ") + e.what();
        return std::nullopt;
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Checks the dice of an online Korvani match from its record"};
    std::string file, backend, token, match_id, announced;
    app.add_option("record", file, "the record file (\"-\" reads standard input)");
    app.add_option("--backend", backend, "the backend's address, e.g. http://127.0.0.1:8080/");
    app.add_option("--token", token, "your session token (to fetch the record)");
    app.add_option("--match", match_id, "the match id (to fetch the record)");
    app.add_option("--commitment", announced,
                   "the commitment your client was shown during the match (hex)");
    CLI11_PARSE(app, argc, argv);

    std::string text;
    // A record file takes precedence: when one is given, the backend options are ignored.
    if (!file.empty()) {
        if (file == "-") {
            std::ostringstream all;
            all << std::cin.rdbuf();
            text = all.str();
        } else {
            // Binary mode hands the bytes over without newline translation.
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                std::cerr << "cannot read " << file << "\n";
                return 2;
            }
            std::ostringstream all;
            all << in.rdbuf();
            text = all.str();
        }
    } else if (!backend.empty() && !token.empty() && !match_id.empty()) {
        std::string error;
        auto body = Fetch(backend, token, match_id, error);
        if (!body) {
            std::cerr << error << "\n";
            return 2;
        }
        text = std::move(*body);
    } else {
        std::cerr << "give a record file, or --backend, --token and --match\n";
        return 2;
    }
    // The false argument turns parse exceptions off; bad input yields a discarded value, tested
    // next, and so ends in exit code 2 rather than an uncaught exception.
    const auto record = nlohmann::json::parse(text, nullptr, false);
    if (record.is_discarded()) {
        std::cerr << "the record is not JSON\n";
        return 2;
    }
    // An option left out becomes nullopt instead of an empty string, so Verify can tell that no
    // commitment was given.
    const auto result = korvani::fairdice::Verify(
        record, announced.empty() ? std::nullopt : std::optional<std::string>(announced));
    // The message goes to stdout for success and disagreement alike; scripts can tell them apart
    // by the exit code.
    std::cout << result.message << "\n";
    return result.ok ? 0 : 1;
}
