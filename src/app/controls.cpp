/*
 * Reads, writes and applies the two players' control bindings. keyboard turns SDL's key state into
 * InputState through setControl. load and store use whitespace-separated text: a header word,
 * version 1, then 42 numbers. save writes that text through replaceFile, and the validators decide
 * which keys and pad values a binding may hold.
 */
#include "app/controls.hpp"

#include <istream>
#include <ostream>
#include <sstream>

#include "app/local_files.hpp"

namespace vs3 {

namespace {

constexpr const char* controlsMagic = "VS3_CONTROLS";

}  // namespace

std::array<InputState, 2> ControlSettings::keyboard(const Uint8* keyboardState) const {
    std::array<InputState, 2> inputs{};
    for (int player = 0; player < 2; ++player) {
        for (int index = 0; index < controlCount; ++index) {
            const int key = players[player][index].key;
            // Key 0 means unbound and is never looked up; the 1..511 range keeps the index inside
            // SDL's scancode array.
            setControl(inputs[player], index, key >= 1 && key <= 511 && keyboardState[key]);
        }
    }
    return inputs;
}

bool ControlSettings::load(std::istream& in) {
    std::string magic;
    int version = 0;
    if (!(in >> magic >> version) || magic != controlsMagic || version != 1) return false;
    // Parsing fills a separate copy, so a file that fails partway leaves the current settings
    // untouched.
    ControlSettings read;
    for (int player = 0; player < 2; ++player) {
        for (int index = 0; index < controlCount; ++index) {
            // Out-of-range numbers fail the int read itself.
            ControlBinding binding;
            if (!(in >> binding.key >> binding.pad >> binding.pad2)) return false;
            if (!validControlKey(binding.key) || !validPadBinding(binding.pad) ||
                !validPadBinding(binding.pad2))
                return false;
            read.players[player][index] = binding;
        }
    }
    in >> std::ws;
    // After trailing whitespace is skipped, anything left over (a 43rd number, stray text) rejects
    // the whole file.
    if (!in.eof()) return false;
    *this = read;
    return true;
}

void ControlSettings::store(std::ostream& out) const {
    out << controlsMagic << " 1\n";
    for (const PlayerBindings& bindings : players)
        for (const ControlBinding& binding : bindings)
            out << binding.key << ' ' << binding.pad << ' ' << binding.pad2 << '\n';
}

bool ControlSettings::save(const std::string& path) const {
    std::ostringstream text;
    store(text);
    return replaceFile(path, text.str(), true);
}

bool validControlKey(int key) {
    if (key < 0 || key > 511) return false;
    switch (key) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_M:
        case SDL_SCANCODE_N:
            return false;
        default:
            // The F-key test relies on F1 to F12 being consecutive SDL scancodes.
            return key < SDL_SCANCODE_F1 || key > SDL_SCANCODE_F12;
    }
}

bool validPadBinding(int binding) {
    if (binding == 0) return true;
    // Buttons are stored as SDL button + 1 so that 0 can mean unbound. BACK and START stay
    // unbindable because Controllers::event always turns them into ESCAPE and RETURN.
    if (binding >= 1 && binding <= 21)
        return binding != SDL_CONTROLLER_BUTTON_BACK + 1 &&
               binding != SDL_CONTROLLER_BUTTON_START + 1;
    // Six axes with two directions each: 100 + 2 * axis, plus 1 for the positive direction.
    return binding >= 100 && binding <= 111;
}

void setControl(InputState& input, int index, bool pressed) {
    bool* fields[controlCount] = {&input.turnLeft, &input.turnRight, &input.thrust, &input.fire,
                                  &input.mine,     &input.dock,      &input.reverse};
    // An index outside 0..6 changes nothing; control returns false for it.
    if (index >= 0 && index < controlCount) *fields[index] = pressed;
}

bool control(const InputState& input, int index) {
    const bool fields[controlCount] = {input.turnLeft, input.turnRight, input.thrust, input.fire,
                                       input.mine,     input.dock,      input.reverse};
    return index >= 0 && index < controlCount && fields[index];
}

}  // namespace vs3
