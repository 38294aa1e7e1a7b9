/*
 * Runs a step only after a network test and then a speed check have passed, and sends both kinds
 * of refusal through one lambda that toasts the reason before calling the optional callback.
 */
#include "social/connection_gate.h"

#include <spdlog/spdlog.h>

#include "backend/startup_checks.h"
#include "online/lobby_controller.h"
#include "ui/application_dialog_manager.h"

namespace korvani::social {

void WhenConnectionGood(std::function<void()> step, std::function<void()> refused) {
    // Holds its own copy of `refused`, since the failure callback may run after this function has
    // returned.
    auto refuse = [refused](const std::string& why) {
        ui::Toast(why);
        if (refused) refused();
    };
    if (!InternetChecker::CheckInternet()) return refuse(online::LobbyController::kNoInternet);
    InternetChecker::CheckConnectionSpeed(
        [step = std::move(step)](const std::string&) {
            if (step) step();
        },
        [refuse](const std::string& why) {
            spdlog::info("profile step not sent: {}", why);
            refuse(kSlowConnection);
        });
}

}  // namespace korvani::social
