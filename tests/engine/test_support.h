/*
 * Gives each test a folder named after its suite, its own name and the process id, so runs side by
 * side do not share files. SetUp clears leftovers before it builds the engine, and a test can call
 * MakeEngine again over the same folder to imitate a restart.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"

namespace korvani::engine::testing {

// A fresh headless engine on a virtual clock with its own data folder, removed afterwards.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("korvani-engine-") + info->test_suite_name() + "-" + info->name() +
                "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::remove_all(dir_.string() + "-keys");
        engine_ = MakeEngine();
    }
    void TearDown() override {
        // The engine goes first: what it saves while shutting down must be written before the
        // folders are removed.
        engine_.reset();
        std::filesystem::remove_all(dir_);
        std::filesystem::remove_all(dir_.string() + "-keys");
    }
    std::unique_ptr<Engine> MakeEngine() {
        EngineConfig config;
        config.data_dir = dir_.string();
        config.http = std::make_unique<FakeHttp>();
        return std::make_unique<Engine>(std::move(config));
    }
    Engine& E() { return *engine_; }

    std::filesystem::path dir_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace korvani::engine::testing
