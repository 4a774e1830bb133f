// Drives the program's KWin key input as the hot corner's workers do, for the
// tests under a headless KWin.
//
// Prints "offered" or "not offered" once connected, then reads commands from
// standard input, one a line, and answers each with "ok" when it has been
// sent:
//   chord VK         the chord: VK down, Tab down, Tab up, VK up
//   press VK         VK down only
//   threads N VK...  N chords from each of these first keys at once, one
//                    thread per first key
//   quit             the key input is destroyed (releasing what is down)
//   cantype VK       answered "yes" or "no": whether the seat's keymap
//                    types VK's key
// VK is a virtual-key code in decimal.
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wayland/KWinFakeInputKeyInput.h"
#include "wayland/WaylandConnection.h"

int main() {
    std::shared_ptr<zest::TWaylandConnection> connection = zest::TWaylandConnection::Open();
    if (!connection) {
        std::cerr << "key_driver: no Wayland display\n";
        return 1;
    }
    auto input = std::make_unique<zest::TKWinFakeInputKeyInput>(connection);
    std::cout << (connection->HasFakeInput() ? "offered" : "not offered") << std::endl;
    auto chord = [&input](uint8_t key) {
        input->Press(key);
        input->Press(zest::VK_TAB);
        input->Release(zest::VK_TAB);
        input->Release(key);
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        int key = 0;
        if (command == "chord" && words >> key) {
            chord(static_cast<uint8_t>(key));
        } else if (command == "press" && words >> key) {
            input->Press(static_cast<uint8_t>(key));
        } else if (command == "threads") {
            int count = 0;
            words >> count;
            std::vector<std::thread> threads;
            while (words >> key)
                threads.emplace_back([&chord, count, key] {
                    for (int i = 0; i < count; ++i) chord(static_cast<uint8_t>(key));
                });
            for (auto& thread : threads) thread.join();
        } else if (command == "cantype" && words >> key) {
            std::cout << (input->CanType(static_cast<uint8_t>(key)) ? "yes" : "no") << std::endl;
            continue;
        } else if (command == "quit") {
            input.reset();
            std::cout << "ok" << std::endl;
            return 0;
        } else {
            std::cerr << "key_driver: unknown command: " << line << "\n";
            return 2;
        }
        std::cout << "ok" << std::endl;
    }
    return 0;
}
