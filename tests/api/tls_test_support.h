#pragma once
// Throw-away certificates for the TLS tests, made by the `openssl` command in the test's own
// temporary folder at test time (no private key is ever kept in the repository): a CA, a server
// certificate it signed for 127.0.0.1 and localhost, and a second CA that signed nothing here
// (the "wrong" trust anchor). And a capture of the log, to read what an operator would see.
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvani::api::test {

struct TestCertificates {
    std::string ca_file;           // the CA that signed the server's certificate
    std::string other_ca_file;     // a CA the server's certificate does not chain to
    std::string certificate_file;  // the server's, for IP 127.0.0.1 and DNS localhost
    std::string key_file;
    std::string error;  // set when openssl failed
};

inline TestCertificates MakeTestCertificates(const std::string& dir) {
    TestCertificates out;
    const std::filesystem::path d(dir);
    out.ca_file = (d / "ca.pem").string();
    out.other_ca_file = (d / "other-ca.pem").string();
    out.certificate_file = (d / "server.pem").string();
    out.key_file = (d / "server.key").string();
    std::ofstream(d / "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                    << "basicConstraints=CA:FALSE\n";
    const std::string q = "'" + dir + "/";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string commands[] = {
        "openssl req -x509" + ec + " -keyout " + q + "ca.key' -out " + q +
            "ca.pem' -days 2 -subj '/CN=Korvani test CA'",
        "openssl req -x509" + ec + " -keyout " + q + "other-ca.key' -out " + q +
            "other-ca.pem' -days 2 -subj '/CN=Korvani other test CA'",
        "openssl req" + ec + " -keyout " + q + "server.key' -out " + q +
            "server.csr' -subj '/CN=127.0.0.1'",
        "openssl x509 -req -in " + q + "server.csr' -CA " + q + "ca.pem' -CAkey " + q +
            "ca.key' -CAcreateserial -out " + q + "server.pem' -days 2 -extfile " + q +
            "server.ext'",
    };
    for (const auto& command : commands) {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
            out.error = "failed: " + command;
            return out;
        }
    }
    return out;
}

// While alive, the default logger writes here (any thread); Text() is everything so far.
class CapturedLog {
  public:
    CapturedLog() : previous_(spdlog::default_logger()), sink_(std::make_shared<Sink>()) {
        auto logger = std::make_shared<spdlog::logger>("captured", sink_);
        logger->set_pattern("%v");
        logger->set_level(spdlog::level::info);
        spdlog::set_default_logger(logger);
    }
    ~CapturedLog() { spdlog::set_default_logger(previous_); }
    std::string Text() { return sink_->Text(); }

  private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
      public:
        std::string Text() {
            std::lock_guard lock(mutex_);
            return text_;
        }

      protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            spdlog::memory_buf_t formatted;
            formatter_->format(msg, formatted);
            text_.append(formatted.data(), formatted.size());
        }
        void flush_() override {}

      private:
        std::string text_;
    };
    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<Sink> sink_;
};

}  // namespace korvani::api::test
