/*
 * Converts the two players' key and pad bindings to and from a small text format, and maps
 * keyboard state onto their inputs. load reads a magic word and version 1, then 42 numbers (key,
 * pad, pad2 per control, player 1 first), checks each with validControlKey and validPadBinding,
 * and commits only when the whole stream matches. store writes the same layout, and save passes
 * that text to replaceFile. setControl and control index InputState's seven flags in one fixed
 * order, which keyboard relies on.
 */
#include "app/input/controls.hpp"

#include <istream>
#include <ostream>
#include <sstream>

#include "app/local_files.hpp"

namespace vs3 {

namespace {

// Written first by store and checked first by load, followed by the version number 1.
constexpr const char* controlsMagic = "VS3_CONTROLS";

// The scancodes and pad buttons the shell reserves, by their SDL values, so the file reader needs
// no media layer.
constexpr int keyReturn = 40;
constexpr int keyEscape = 41;
constexpr int keyF1 = 58;
constexpr int keyF12 = 69;
constexpr int keypadEnter = 88;
constexpr int keyM = 16;
constexpr int keyN = 17;
constexpr int padBack = 5;   // SDL_CONTROLLER_BUTTON_BACK + 1
constexpr int padStart = 7;  // SDL_CONTROLLER_BUTTON_START + 1

}  // namespace

// Each binding's key is used as a scancode index; 0 (unbound) and anything outside 1..511 reads as
// not pressed, which keeps the lookup within 1..511.
std::array<InputState, 2> ControlSettings::keyboard(const uint8_t* keyboardState) const {
    std::array<InputState, 2> inputs{};
    for (int player = 0; player < 2; ++player) {
        for (int index = 0; index < controlCount; ++index) {
            const int key = players[player][index].key;
            setControl(inputs[player], index, key >= 1 && key <= 511 && keyboardState[key]);
        }
    }
    return inputs;
}

bool ControlSettings::load(std::istream& in) {
    std::string magic;
    int version = 0;
    // A wrong word, a different version or an unreadable header rejects the file before any
    // binding is touched.
    if (!(in >> magic >> version) || magic != controlsMagic || version != 1) return false;
    // Bindings go into a scratch copy, so a failure halfway through leaves *this unchanged.
    ControlSettings read;
    for (int player = 0; player < 2; ++player) {
        for (int index = 0; index < controlCount; ++index) {
            // Out-of-range numbers fail the int read itself.
            ControlBinding binding;
            if (!(in >> binding.key >> binding.pad >> binding.pad2)) return false;
            // A number in range but reserved, such as key 41 (ESCAPE) or pad 5 (BACK), rejects the
            // whole file, not just that binding.
            if (!validControlKey(binding.key) || !validPadBinding(binding.pad) ||
                !validPadBinding(binding.pad2))
                return false;
            read.players[player][index] = binding;
        }
    }
    in >> std::ws;
    // After the 42 numbers only whitespace may remain; any trailing text makes the file invalid.
    if (!in.eof()) return false;
    *this = read;
    return true;
}

void ControlSettings::store(std::ostream& out) const {
    // The version written here must match the single version load accepts.
    out << controlsMagic << " 1\n";
    for (const PlayerBindings& bindings : players)
        for (const ControlBinding& binding : bindings)
            out << binding.key << ' ' << binding.pad << ' ' << binding.pad2 << '\n';
}

bool ControlSettings::save(const std::string& path) const {
    std::ostringstream text;
    store(text);
    // true asks for the backup fallback, so a rename that cannot overwrite the old file still
    // replaces it.
    return replaceFile(path, text.str(), true);
}

bool validControlKey(int key) {
    if (key < 0 || key > 511) return false;
    switch (key) {
        case keyReturn:
        case keyEscape:
        case keypadEnter:
        case keyM:
        case keyN:
            return false;
        default:
            // Other keys in 0..511 are allowed except the F1-F12 range 58..69; for example 60 is
            // refused and 70 accepted.
            return key < keyF1 || key > keyF12;
    }
}

bool validPadBinding(int binding) {
    if (binding == 0) return true;
    // Buttons are stored as SDL button + 1 so that 0 can mean unbound; 5 and 7 are BACK and START,
    // which the shell reserves.
    if (binding >= 1 && binding <= 21) return binding != padBack && binding != padStart;
    // 100..111 are the twelve axis directions; any other value, for example 22 or 99, is invalid.
    return binding >= 100 && binding <= 111;
}

void setControl(InputState& input, int index, bool pressed) {
    bool* fields[controlCount] = {&input.turnLeft, &input.turnRight, &input.thrust, &input.fire,
                                  &input.mine,     &input.dock,      &input.reverse};
    // Indexes outside 0..controlCount-1 are ignored, so setControl never writes out of bounds.
    if (index >= 0 && index < controlCount) *fields[index] = pressed;
}

bool control(const InputState& input, int index) {
    const bool fields[controlCount] = {input.turnLeft, input.turnRight, input.thrust, input.fire,
                                       input.mine,     input.dock,      input.reverse};
    // An out-of-range index reads as not pressed.
    return index >= 0 && index < controlCount && fields[index];
}

}  // namespace vs3
