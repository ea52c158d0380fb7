/*
 * Lays out the on-screen keyboard as rectangles. keyboardRow builds one row of keys for a layer,
 * either by splitting the character table into code points or by placing the action keys side by
 * side. nearestColumn uses those same rows to move the cursor between rows, so drawing and cursor
 * moves agree on every key position.
 */
#include "render/screens/keyboard_layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/draw.hpp"

namespace vs3 {

namespace {

// Character rows of each layer, as UTF-8 text split into code points. Only characters the
// game's font can show; the form takes any UTF-8.
constexpr std::array<std::array<const char*, 4>, KeyboardView::layers> characterRows{{
    {"1234567890", "qwertyuiop", "asdfghjkl:", "zxcvbnm.-_@"},
    {"1234567890", "QWERTYUIOP", "ASDFGHJKL:", "ZXCVBNM.-_@"},
    {"!?#$%&*+=/^", "()[]{}<>~|\\", "'\";,`\u20ac\u00a3\u00a7\u00b0\u00a4",
     "\u00e4\u00e5\u00e9\u00f6\u00fc.-_@"},
}};

struct ActionKey {
    KeyAction action;
    float width;
};
constexpr std::array<ActionKey, 7> actionKeys{{
    {KeyAction::NextLayer, 156},
    {KeyAction::Space, 130},
    {KeyAction::Delete, 140},
    {KeyAction::Remember, 196},
    {KeyAction::Join, 150},
    {KeyAction::Forget, 176},
    {KeyAction::Submit, 134},
}};

constexpr float keysX = 63;
constexpr float characterPitch = 104;
constexpr float characterWidth = 96;
constexpr float actionGap = 8;

std::vector<std::string> codePoints(const char* text) {
    std::vector<std::string> points;
    const std::string_view all(text);
    for (size_t index = 0; index < all.size();) {
        const size_t start = index;
        decodeUtf8(all, index);
        points.emplace_back(all.substr(start, index - start));
    }
    return points;
}

float centre(const SDL_FRect& r) {
    return r.x + r.w / 2;
}

}  // namespace

std::vector<KeyboardKey> keyboardRow(int layer, int row) {
    std::vector<KeyboardKey> keys;
    if (layer < 0 || layer >= KeyboardView::layers || row < 0 || row >= KeyboardView::rows)
        return keys;
    const float y = keyboardLayout::firstKeyY + keyboardLayout::keyPitchY * static_cast<float>(row);
    // The action keys have their own widths and an 8-pixel gap: 1082 of width plus six gaps runs
    // from x 63 to 1193.
    if (row == KeyboardView::actionRow) {
        float x = keysX;
        for (const ActionKey& key : actionKeys) {
            keys.push_back({key.action, "", {x, y, key.width, keyboardLayout::keyHeight}});
            x += key.width + actionGap;
        }
        return keys;
    }
    const std::vector<std::string> characters =
        codePoints(characterRows[static_cast<size_t>(layer)][static_cast<size_t>(row)]);
    // Character keys sit 104 apart and are 96 wide, so an eleven-key row ends at 1199, inside the
    // panel.
    for (size_t k = 0; k < characters.size(); ++k) {
        const float x = keysX + characterPitch * static_cast<float>(k);
        keys.push_back({KeyAction::Character,
                        characters[k],
                        {x, y, characterWidth, keyboardLayout::keyHeight}});
    }
    return keys;
}

int nearestColumn(int layer, int fromRow, int fromColumn, int toRow) {
    const std::vector<KeyboardKey> from = keyboardRow(layer, fromRow);
    const std::vector<KeyboardKey> to = keyboardRow(layer, toRow);
    if (to.empty()) return 0;
    if (from.empty()) return 0;
    // An out-of-range fromColumn is clamped to the ends of its row.
    const float x = centre(
        from[static_cast<size_t>(std::clamp(fromColumn, 0, static_cast<int>(from.size()) - 1))]
            .rect);
    // Strict less-than keeps the leftmost of two equally near keys. Moving from row 0, column 9
    // (centre 1047) to the action row, SUBMIT (centre 1126) wins over FORGET (centre 963).
    int best = 0;
    for (size_t k = 1; k < to.size(); ++k)
        if (std::fabs(centre(to[k].rect) - x) < std::fabs(centre(to[best].rect) - x))
            best = static_cast<int>(k);
    return best;
}

}  // namespace vs3
