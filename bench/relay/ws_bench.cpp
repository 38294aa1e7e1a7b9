// korvani-ws-bench: the reference the relay's cost per message is measured against.
//
//   serve  a minimal Beast WebSocket echo server: one io_context, --threads workers, every
//          connection reads a message and writes it back (the least a WebSocket server can do
//          per message).
//   drive  --connections closed-loop clients: each sends {"op":"ping","id":N}, waits for the
//          answer and sends the next. Against the echo server the answer is the echo; against
//          korvani-relay (--relay: each connection says hello first) it is the relay's pong,
//          which goes through the relay's read, parse, serialise and write path. It reports
//          answers per second, p50/p99 round trips and, with --server-pid, the server's CPU
//          per answer. With --arrivals N, N more connections arrive at once when the
//          measurement starts (players starting their game while others play): each says
//          hello and pings once, and the time from its connect to that answer is reported
//          (a server that accepts slowly keeps them in its listen queue, or loses them).
//
// Run both servers pinned to the same cores and the client on others (docs/relay-operations.md).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <CLI/CLI.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "relay/metrics.h"
#include "relayclient/protocol.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// --- the echo server ---

class EchoSession : public std::enable_shared_from_this<EchoSession> {
  public:
    // The stream takes over the socket together with its executor, the strand that Serve accepted
    // it on.
    explicit EchoSession(tcp::socket&& socket) : ws_(std::move(socket)) {}
    void Start() {
        // Set before the accept, so that the time limit covers the handshake as well.
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // The pending handler holds the reference that keeps the session alive. A handler that
        // returns without starting another operation lets the last one go, which destroys the
        // session and closes its socket.
        ws_.async_accept([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->Read();
        });
    }

  private:
    void Read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            // Answers in the kind of frame that came in, text for text and binary for binary.
            self->ws_.text(self->ws_.got_text());
            // The write sends straight from buffer_ without a copy, so the bytes may be consumed
            // only once it has completed. The next read starts after that, which keeps one
            // operation in flight per connection and leaves the buffer empty for the next message.
            self->ws_.async_write(self->buffer_.data(), [self](beast::error_code ec, std::size_t) {
                if (ec) return;
                self->buffer_.consume(self->buffer_.size());
                self->Read();
            });
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
};

int Serve(std::uint16_t port, int threads) {
    asio::io_context io(threads);
    tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), port});
    // A std::function, so that the completion handler can call it again by name. Handlers hold it
    // by reference; it stays valid because Serve returns only after all workers have been joined.
    std::function<void()> accept = [&] {
        // Each connection gets its own strand: several threads run the one io_context, and a
        // stream must not be touched by two of them at once.
        acceptor.async_accept(asio::make_strand(io), [&](beast::error_code ec, tcp::socket s) {
            if (!ec) {
                // Without this, Nagle's algorithm could hold back small frames and the round trips
                // would measure that delay.
                s.set_option(tcp::no_delay(true), ec);
                std::make_shared<EchoSession>(std::move(s))->Start();
            }
            // Runs after a failed accept too, so one error does not end the listening.
            accept();
        });
    };
    accept();
    asio::signal_set signals(io, SIGINT, SIGTERM);
    // Stopping the context makes run() return in every worker, which leads to the joins below.
    signals.async_wait([&](beast::error_code, int) { io.stop(); });
    // Asks the acceptor for the port: with --port 0 the system picks one, and this prints the real
    // number.
    fmt::print("echo server on 127.0.0.1:{}, {} threads\n", acceptor.local_endpoint().port(),
               threads);
    // Output to a pipe is buffered, and run() blocks next; a script waiting for this line needs it
    // now.
    std::fflush(stdout);
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread is a worker as well: 4 threads are 3 here plus this
    // one.
    for (int i = 1; i < threads; ++i)
        pool.emplace_back([&] { io.run(); });
    io.run();
    for (auto& t : pool)
        t.join();
    return 0;
}

// --- the client ---

struct Totals {
    // Counted from the first ping on, warm-up included; Drive takes the difference over the
    // measured time. The counters are atomic because the client threads add to them while Drive
    // reads.
    std::atomic<std::uint64_t> answers{0};
    std::atomic<std::uint64_t> ready{0};
    std::atomic<std::uint64_t> failures{0};
    // Gates only the round trip histogram, not the counters.
    std::atomic<bool> measuring{false};
    korvani::relay::LatencyHistogram latency;
    std::atomic<std::uint64_t> arrived{0};     // arrivals answered
    korvani::relay::LatencyHistogram arrival;  // an arrival's connect to its first answer
};

// One client connection as a chain of callbacks: Start connects, shakes hands and, for a relay,
// says hello; Ready then sends the first ping, and each answer triggers the next. At most one
// message is outstanding, so a slower server is also sent fewer pings.
class Pinger : public std::enable_shared_from_this<Pinger> {
  public:
    // An arrival pings once and then stays quiet.
    Pinger(asio::io_context& io, Totals& totals, bool relay, bool arrival = false)
        : ws_(asio::make_strand(io)), totals_(totals), relay_(relay), arrival_(arrival) {}

    void Start(const tcp::endpoint& server) {
        // Taken before the connect, so an arrival's time includes any wait in the listen queue,
        // the handshake and the hello.
        started_ = Clock::now();
        beast::get_lowest_layer(ws_).async_connect(server, [self = shared_from_this()](
                                                               beast::error_code ec) {
            if (ec) return self->Fail();
            beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true), ec);
            self->ws_.async_handshake("127.0.0.1", "/", [self](beast::error_code ec) {
                if (ec) return self->Fail();
                self->ws_.text(true);
                if (!self->relay_) return self->Ready();
                // Anonymous: a ping needs no account.
                self->Send(fmt::format(R"({{"op":"hello","protocol":{},"game_version":"v2.1"}})",
                                       korvani::relayclient::kProtocolVersion),
                           [self] { self->Ready(); });
            });
        });
    }
    void Stop() {
        // Posted to the connection's own strand, where its handlers run, so stopped_ and the
        // stream need no lock. The flag is set before the close, because closing makes the pending
        // operation fail and Fail must not count that.
        asio::post(ws_.get_executor(), [self = shared_from_this()] {
            self->stopped_ = true;
            beast::get_lowest_layer(self->ws_).close();
        });
    }

  private:
    void Fail() {
        if (!stopped_) ++totals_.failures;
    }
    void Ready() {
        // With a relay this is reached only after the hello was answered; arrivals are counted
        // here as well.
        ++totals_.ready;
        Ping();
    }
    // Writes one message, reads one, then calls then. The next message to come in is taken as the
    // answer, without looking at its content.
    template <typename F>
    void Send(std::string text, F then) {
        // asio::buffer does not copy, so the text has to live in the object until the write is
        // done.
        out_ = std::move(text);
        ws_.async_write(asio::buffer(out_), [self = shared_from_this(), then](beast::error_code ec,
                                                                              std::size_t) {
            if (ec) return self->Fail();
            self->ws_.async_read(self->in_, [self, then](beast::error_code ec, std::size_t) {
                if (ec) return self->Fail();
                // A read appends to the buffer; without this the answers would pile up in it.
                self->in_.consume(self->in_.size());
                then();
            });
        });
    }
    void Ping() {
        if (stopped_) return;
        const auto sent = Clock::now();
        // Capturing this is enough: the handlers in Send hold a shared reference while the
        // callback runs.
        Send(fmt::format(R"({{"op":"ping","id":{}}})", ++id_), [this, sent] {
            // Arrivals go into their own count and histogram, so they do not raise the answers per
            // second of the steady connections.
            if (arrival_) {
                ++totals_.arrived;
                totals_.arrival.Record(Clock::now() - started_);
                return;
            }
            ++totals_.answers;
            // Decided when the answer comes, so a ping sent just before the measurement began
            // still counts with its full round trip.
            if (totals_.measuring) totals_.latency.Record(Clock::now() - sent);
            Ping();
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer in_;
    std::string out_;
    Totals& totals_;
    bool relay_;
    bool arrival_;
    Clock::time_point started_{};
    bool stopped_ = false;
    std::uint64_t id_ = 0;
};

// User plus system time of a process from its stat file in /proc, or 0 if that cannot be read.
// With 100 ticks a second, 150 user and 50 system ticks give 2 seconds.
double CpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program name in parentheses and may itself contain spaces or
    // parentheses, so fields are counted from the last one. Skipping it and the space after it
    // makes the next field number 3; 14 and 15 are the user and system ticks.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) ticks += std::stod(field);
        if (i == 15) {
            ticks += std::stod(field);
            break;
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int Drive(std::uint16_t port, int connections, int arrivals, int threads, int duration_s,
          int warmup_s, int server_pid, bool relay, const std::string& name) {
    // One context per thread, so each connection stays on one thread.
    std::vector<std::unique_ptr<asio::io_context>> ios;
    for (int i = 0; i < threads; ++i)
        ios.push_back(std::make_unique<asio::io_context>(1));
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
    // The threads start before there is any connection; without a guard run() would find nothing
    // to do and return.
    for (auto& io : ios)
        work.push_back(asio::make_work_guard(*io));
    std::vector<std::thread> pool;
    for (auto& io : ios)
        pool.emplace_back([io = io.get()] { io->run(); });

    Totals totals;
    const tcp::endpoint server{asio::ip::address_v4::loopback(), port};
    std::vector<std::shared_ptr<Pinger>> pingers;
    for (int i = 0; i < connections; ++i) {
        pingers.push_back(std::make_shared<Pinger>(*ios[i % ios.size()], totals, relay));
        pingers.back()->Start(server);
        // Pauses 20 ms after every 200 connections, at i = 199, 399 and so on, so that the
        // start-up does not flood the server's listen queue.
        if (i % 200 == 199) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::seconds(warmup_s));
    // Time, CPU and answers are read together after the warm-up, so connecting and the first pings
    // stay out of the rates.
    const auto from = Clock::now();
    const double cpu_from = server_pid > 0 ? CpuSeconds(server_pid) : 0;
    const auto answers_from = totals.answers.load();
    totals.measuring = true;
    // No pause here, unlike above: the burst is what is being measured.
    for (int i = 0; i < arrivals; ++i) {
        pingers.push_back(std::make_shared<Pinger>(*ios[i % ios.size()], totals, relay, true));
        pingers.back()->Start(server);
    }
    std::this_thread::sleep_for(std::chrono::seconds(duration_s));
    totals.measuring = false;
    // The time that really passed, since a sleep may last longer than asked.
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    const double cpu = server_pid > 0 ? CpuSeconds(server_pid) - cpu_from : 0;
    const auto answers = totals.answers.load() - answers_from;
    // As an example, 5 CPU seconds over 10 seconds and 200000 answers print as 0.50 cores and 25.0
    // us per answer. Without a server pid both CPU figures are 0.
    fmt::print(
        "{}: {} connections ({} ready, {} failed), {:.0f} answers/s, round trip p50 {:.3f} ms "
        "p99 {:.3f} ms, server CPU {:.2f} cores, {:.1f} us per answer\n",
        name, connections, totals.ready.load(), totals.failures.load(), answers / seconds,
        totals.latency.QuantileMicros(0.5) / 1000, totals.latency.QuantileMicros(0.99) / 1000,
        cpu / seconds, answers > 0 ? cpu * 1e6 / static_cast<double>(answers) : 0.0);
    // The quantiles cover only arrivals that were answered, so they have to be read next to the
    // answered count.
    if (arrivals > 0) {
        fmt::print(
            "{}: {} arrivals, {} answered within {} s, connect to answer p50 {:.1f} ms "
            "p99 {:.1f} ms\n",
            name, arrivals, totals.arrived.load(), duration_s,
            totals.arrival.QuantileMicros(0.5) / 1000, totals.arrival.QuantileMicros(0.99) / 1000);
    }
    std::fflush(stdout);
    for (auto& p : pingers)
        p->Stop();
    // Gives the posted stops time to run while the contexts still work; only then are the guards
    // dropped and the loops stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    work.clear();
    for (auto& io : ios)
        io->stop();
    for (auto& t : pool)
        t.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"korvani-ws-bench: a minimal WebSocket echo server and a closed-loop client"};
    app.require_subcommand(1);
    // Both subcommands write to the same port and threads variables, which works because exactly
    // one of them is accepted.
    std::uint16_t port = 0;
    int threads = 2;
    auto* serve = app.add_subcommand("serve", "Run the echo server");
    serve->add_option("--port", port)->required();
    serve->add_option("--threads", threads)->capture_default_str();

    int connections = 200, arrivals = 0, duration_s = 10, warmup_s = 3, server_pid = 0;
    bool relay = false;
    std::string name = "server";
    auto* drive = app.add_subcommand("drive", "Ping a server from closed-loop connections");
    drive->add_option("--port", port)->required();
    drive->add_option("--connections", connections)->capture_default_str();
    drive
        ->add_option("--arrivals", arrivals,
                     "Connections that arrive at once when the measurement starts")
        ->capture_default_str();
    drive->add_option("--threads", threads, "Client threads")->capture_default_str();
    drive->add_option("--duration", duration_s, "Seconds measured")->capture_default_str();
    drive->add_option("--warmup", warmup_s, "Seconds before measuring")->capture_default_str();
    drive->add_option("--server-pid", server_pid, "The server's process, for its CPU time");
    drive->add_flag("--relay", relay, "The server is korvani-relay: say hello first");
    drive->add_option("--name", name, "Label of the printed line")->capture_default_str();
    // Returns from main on a bad option and after printing the help.
    CLI11_PARSE(app, argc, argv);

    if (*serve) return Serve(port, threads);
    return Drive(port, connections, arrivals, threads, duration_s, warmup_s, server_pid, relay,
                 name);
}
