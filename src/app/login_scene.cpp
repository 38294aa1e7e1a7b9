#include "app/scenes.h"

namespace korvani::app {

// Placeholder until the login screen is built.
void BuildLoginScene() {
    BuildPlaceholderScene("Login");
}

}  // namespace korvani::app
