// Asks the program's wlroots key input, as the hot corner's workers do,
// whether the seat's keymap can type a key, for the tests under sway.
//
// Prints "ready" once connected, then reads lines "cantype VK" (a
// virtual-key code in decimal) from standard input and answers each with
// "yes" or "no".
#include <iostream>
#include <sstream>
#include <string>

#include "wayland/WaylandConnection.h"
#include "wayland/WaylandKeyInput.h"

int main() {
    std::shared_ptr<zest::TWaylandConnection> connection = zest::TWaylandConnection::Open();
    if (!connection || !connection->HasVirtualKeyboard()) {
        std::cerr << "key_driver: no compositor with a virtual keyboard\n";
        return 1;
    }
    zest::TWaylandKeyInput input(connection);
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        int key = 0;
        if (!(words >> command >> key) || command != "cantype") {
            std::cerr << "key_driver: unknown command: " << line << "\n";
            return 2;
        }
        std::cout << (input.CanType(static_cast<uint8_t>(key)) ? "yes" : "no") << std::endl;
    }
    return 0;
}
