// The backend's HTTP request reader: the real HTTP front (Beast's request parser, the routing of
// rpc/, internal/ and the plain paths, the query, urlencoded and multipart readers) and the real
// backend behind it over an in-memory SQLite database, on a loopback port.
//
// Input: the bytes a client sends on one connection (one or more requests). The harness writes
// them, ends its sending side and reads until the server closes, so the server has answered (or
// refused) everything before the next input. The internal hop's secret is "fuzz-secret"; "$USER"
// and "$TOKEN" stand for the signed-in player's id and session token.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "api/http_server.h"
#include "fuzz_backend.h"

namespace {

using korvani::fuzz::FuzzBackend;

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "http fuzz: %s\n", why.c_str());
    std::abort();
}

struct Front {
    FuzzBackend backend;
    std::unique_ptr<korvani::api::HttpServer> server;

    Front() {
        korvani::api::ServerConfig config;
        config.port = 0;
        config.threads = 1;
        config.internal_secret = "fuzz-secret";
        config.read_timeout_s = 5;
        server = std::make_unique<korvani::api::HttpServer>(*backend.backend, config);
        std::string error;
        if (!server->Start(error)) Die("server: " + error);
    }
    ~Front() {
        server->Stop();
        server->Wait();
    }
};

// libFuzzer's timeout alarm (SIGALRM) would interrupt the blocking socket calls of the thread
// that runs the inputs; threads started before this (the servers', libFuzzer's own) still take
// it, so a hang is still reported.
void KeepAlarmOffThisThread() {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
}

std::unique_ptr<Front> g_front;
int g_inputs = 0;

// One connection: all of `data`, then half-close, then read to the end.
void Exchange(std::uint16_t port, const char* data, std::size_t size) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) Die("socket");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int connected = 0;
    do {
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) Die(std::string("connect: ") + std::strerror(errno));
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the server closed early (a refused request): fine
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!g_front || g_inputs >= korvani::fuzz::kFuzzCallsPerBackend) {
        g_front.reset();
        g_front = std::make_unique<Front>();
        g_inputs = 0;
        KeepAlarmOffThisThread();
    }
    ++g_inputs;
    const std::string bytes =
        g_front->backend.WithPlayer(std::string_view(reinterpret_cast<const char*>(data), size));
    Exchange(g_front->server->port(), bytes.data(), bytes.size());
    g_front->backend.clock.AdvanceMs(1000);
    return 0;
}
