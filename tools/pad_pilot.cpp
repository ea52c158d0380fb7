// Runs the game with a virtual game controller that follows a script, so that controller-only
// play can be tried and shown on a machine without a controller (under Xvfb, say):
//   pad-pilot SCRIPT [game options...]
// Script lines (# starts a comment):
//   wait MS                 pause
//   press BUTTON [COUNT]    press and release: a b x y back start lb rb up down left right
//   pull lt|rt              a trigger pressed all the way and let go
//   stick left|right|up|down   the left stick pushed and let go
//   type TEXT               types TEXT on the account form's on-screen keyboard, which must be
//                           open (a fresh keyboard starts on its first key; "keyboard" says so)
//   keyboard                the on-screen keyboard has just opened afresh
//   say TEXT                prints TEXT (for a script around it to take a screenshot)
// The controller is plugged in half a second after the game starts.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/application.hpp"
#include "app/online/on_screen_keyboard.hpp"
#include "render/draw.hpp"
#include "render/screens/keyboard_layout.hpp"

namespace {

using namespace std::chrono_literals;

constexpr auto hold = 150ms;

const std::map<std::string, SDL_GameControllerButton> buttons{
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"b", SDL_CONTROLLER_BUTTON_B},
    {"x", SDL_CONTROLLER_BUTTON_X},
    {"y", SDL_CONTROLLER_BUTTON_Y},
    {"back", SDL_CONTROLLER_BUTTON_BACK},
    {"start", SDL_CONTROLLER_BUTTON_START},
    {"lb", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {"rb", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
};

// The virtual controller and what the script believes the on-screen keyboard shows.
class Pilot {
  public:
    bool plug() {
        const int device =
            SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                      SDL_CONTROLLER_BUTTON_MAX, 0);
        if (device < 0) return false;
        joystick_ = SDL_JoystickOpen(device);
        return joystick_ != nullptr;
    }
    void unplug() {
        if (joystick_) SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
    }

    // Each state is held for several frames: SDL reads a virtual controller once a frame, so a
    // press shorter than a frame would go unseen.
    void press(SDL_GameControllerButton button) {
        SDL_JoystickSetVirtualButton(joystick_, button, 1);
        std::this_thread::sleep_for(hold);
        SDL_JoystickSetVirtualButton(joystick_, button, 0);
        std::this_thread::sleep_for(hold);
        follow(button);
    }
    void axis(SDL_GameControllerAxis axis, int value) {
        SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(value));
        std::this_thread::sleep_for(hold);
        SDL_JoystickSetVirtualAxis(joystick_, axis,
                                   axis >= SDL_CONTROLLER_AXIS_TRIGGERLEFT ? -32768 : 0);
        std::this_thread::sleep_for(hold);
    }
    void type(const std::string& text) {
        for (size_t index = 0; index < text.size();) {
            const size_t start = index;
            vs3::decodeUtf8(text, index);
            typeCharacter(text.substr(start, index - start));
        }
    }
    void freshKeyboard() { keyboard_ = {}; }

  private:
    // The script's own d-pad and X presses move its picture of the keyboard as they move the
    // real one.
    void follow(SDL_GameControllerButton button) {
        switch (button) {
            case SDL_CONTROLLER_BUTTON_DPAD_UP:
                return vs3::moveKeyboardCursor(keyboard_, SDL_SCANCODE_UP);
            case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                return vs3::moveKeyboardCursor(keyboard_, SDL_SCANCODE_DOWN);
            case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                return vs3::moveKeyboardCursor(keyboard_, SDL_SCANCODE_LEFT);
            case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                return vs3::moveKeyboardCursor(keyboard_, SDL_SCANCODE_RIGHT);
            case SDL_CONTROLLER_BUTTON_X: {
                keyboard_.layer = (keyboard_.layer + 1) % vs3::KeyboardView::layers;
                const int keys =
                    static_cast<int>(vs3::keyboardRow(keyboard_.layer, keyboard_.row).size());
                keyboard_.column = std::min(keyboard_.column, keys - 1);
                return;
            }
            default:
                return;
        }
    }
    void typeCharacter(const std::string& character) {
        for (int layer = 0; layer < vs3::KeyboardView::layers; ++layer)
            for (int row = 0; row < vs3::KeyboardView::actionRow; ++row) {
                const auto keys = vs3::keyboardRow(layer, row);
                for (size_t column = 0; column < keys.size(); ++column)
                    if (keys[column].text == character) {
                        moveTo(layer, row, static_cast<int>(column));
                        press(SDL_CONTROLLER_BUTTON_A);
                        return;
                    }
            }
        if (character == " ") {
            moveTo(keyboard_.layer, vs3::KeyboardView::actionRow, 1);
            press(SDL_CONTROLLER_BUTTON_A);
            return;
        }
        std::cerr << "pad-pilot: no key for '" << character << "'\n";
    }
    void moveTo(int layer, int row, int column) {
        while (keyboard_.layer != layer)
            press(SDL_CONTROLLER_BUTTON_X);
        while (keyboard_.row != row)
            press(keyboard_.row < row ? SDL_CONTROLLER_BUTTON_DPAD_DOWN
                                      : SDL_CONTROLLER_BUTTON_DPAD_UP);
        while (keyboard_.column != column)
            press(keyboard_.column < column ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT
                                            : SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    }

    SDL_Joystick* joystick_ = nullptr;
    vs3::KeyboardView keyboard_;
};

void runScript(const std::vector<std::string>& lines) {
    while (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
        std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(500ms);
    Pilot pilot;
    if (!pilot.plug()) {
        std::cerr << "pad-pilot: no virtual controller: " << SDL_GetError() << "\n";
        return;
    }
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || command[0] == '#') continue;
        std::string argument;
        std::getline(words >> std::ws, argument);
        if (command == "wait") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argument)));
        } else if (command == "press") {
            std::istringstream parts(argument);
            std::string name;
            int count = 1;
            parts >> name >> count;
            const auto button = buttons.find(name);
            if (button == buttons.end()) {
                std::cerr << "pad-pilot: unknown button " << name << "\n";
                continue;
            }
            for (int k = 0; k < std::max(count, 1); ++k)
                pilot.press(button->second);
        } else if (command == "pull") {
            pilot.axis(argument == "lt" ? SDL_CONTROLLER_AXIS_TRIGGERLEFT
                                        : SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
                       32767);
        } else if (command == "stick") {
            const bool across = argument == "left" || argument == "right";
            const bool negative = argument == "left" || argument == "up";
            pilot.axis(across ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_LEFTY,
                       negative ? -32000 : 32000);
        } else if (command == "type") {
            pilot.type(argument);
        } else if (command == "keyboard") {
            pilot.freshKeyboard();
        } else if (command == "say") {
            std::cout << argument << std::endl;
        } else {
            std::cerr << "pad-pilot: unknown command " << command << "\n";
        }
    }
    std::cout << "pad-pilot: script done" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: pad-pilot SCRIPT [game options...]\n";
        return 1;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::cerr << "pad-pilot: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    std::thread script(runScript, lines);
    script.detach();
    // The game's own command line follows the script's name.
    argv[1] = argv[0];
    return vs3::runGame(argc - 1, argv + 1);
}
