/*
 * Draws the on-screen keyboard over the account form without presenting the frame.
 * drawOnScreenKeyboard paints an opaque panel, the help line and the message line. It then walks
 * every row that keyboardRow gives for the current layer and draws each key through drawKey.
 * Character keys show their own text, and action keys get their labels from actionLabel.
 */
#include <cmath>
#include <string>

#include "render/draw.hpp"
#include "render/screens.hpp"
#include "render/screens/keyboard_layout.hpp"

namespace vs3 {

namespace {

constexpr Color keyFill{18, 34, 51, 255};
constexpr Color selectedFill{24, 79, 91, 255};
constexpr Color keyOutline{52, 160, 180, 255};
constexpr Color busyOutline{55, 65, 80, 255};
constexpr Color busyText{110, 125, 140, 255};

std::string actionLabel(KeyAction action, int layer, bool rememberLogin, bool joinNextRound) {
    switch (action) {
        // The X key names the layer it switches to, cycling from lower to upper to symbols and
        // back to lower.
        case KeyAction::NextLayer:
            return layer == KeyboardView::lowerCase   ? "X: UPPER"
                   : layer == KeyboardView::upperCase ? "X: SYMBOLS"
                                                      : "X: LOWER";
        case KeyAction::Space:
            return "SPACE";
        case KeyAction::Delete:
            return "B: DELETE";
        case KeyAction::Remember:
            return std::string("REMEMBER: ") + (rememberLogin ? "ON" : "OFF");
        case KeyAction::Join:
            return joinNextRound ? "JOIN: NEXT" : "JOIN: NOW";
        case KeyAction::Forget:
            return "FORGET LOGIN";
        case KeyAction::Submit:
            return "Y: SUBMIT";
        case KeyAction::Character:
            break;
    }
    return "";
}

// Upper-case letters are drawn larger than lower-case ones: the font itself has one case.
int labelScale(const KeyboardKey& key, int layer) {
    // Only a single-byte A to Z on the upper layer gets scale 3. The same letters elsewhere, and
    // every other key, use scale 2.
    const bool letter = key.text.size() == 1 && key.text[0] >= 'A' && key.text[0] <= 'Z';
    return layer == KeyboardView::upperCase && letter ? 3 : 2;
}

void drawKey(SDL_Renderer* renderer, const KeyboardKey& key, const std::string& label, int scale,
             bool selected, bool busy) {
    setColor(renderer, selected ? selectedFill : keyFill);
    SDL_RenderFillRectF(renderer, &key.rect);
    setColor(renderer, busy ? busyOutline : selected ? palette::amber : keyOutline);
    SDL_RenderDrawRectF(renderer, &key.rect);
    // One glyph is 5 x 7 font pixels on a 6-pixel pitch; centre the label's ink in the key.
    size_t glyphs = 0;
    // Counts code points, not bytes, so a multi-byte character takes one glyph's width.
    for (size_t index = 0; index < label.size(); ++glyphs)
        decodeUtf8(label, index);
    // The last glyph's trailing blank column is dropped. SPACE at scale 2 is 5 * 12 - 2 = 58 wide,
    // so in its 130-wide key it starts 36 in.
    const float width =
        static_cast<float>(6 * scale) * static_cast<float>(glyphs) - static_cast<float>(scale);
    const float height = static_cast<float>(7 * scale);
    // Flooring keeps the text on whole pixels. An upper-case letter at scale 3 (15 by 21) starts
    // 40 across and 3 down in its 96 by 28 key.
    const float x = std::floor(key.rect.x + (key.rect.w - width) / 2);
    const float y = std::floor(key.rect.y + (key.rect.h - height) / 2);
    // For the label colour, busy outranks selection, just as it does for the outline.
    text(renderer, x, y, label, scale,
         busy       ? busyText
         : selected ? palette::amber
                    : palette::white);
}

}  // namespace

void drawOnScreenKeyboard(SDL_Renderer* renderer, const KeyboardView& keyboard,
                          const std::string& message, bool rememberLogin, bool joinNextRound,
                          bool busy) {
    // Opaque: the form's buttons beneath must not show through between the keys.
    setColor(renderer, palette::background);
    SDL_RenderFillRectF(renderer, &keyboardLayout::panel);
    panel(renderer, keyboardLayout::panel, palette::cyan, 255);
    text(renderer, 63, keyboardLayout::helpY,
         "A TYPE  B DELETE  X CASE  LB RB FIELD  LT RT TAB  Y/START SUBMIT  BACK LEAVE", 2,
         palette::pale);
    text(renderer, 63, keyboardLayout::messageY, message.substr(0, 84), 2, palette::pink);
    for (int row = 0; row < KeyboardView::rows; ++row) {
        const std::vector<KeyboardKey> keys = keyboardRow(keyboard.layer, row);
        for (size_t k = 0; k < keys.size(); ++k) {
            const KeyboardKey& key = keys[k];
            // The cursor's column is compared with each key's index in its own row, so a column
            // past the end of a row selects nothing.
            const bool selected = row == keyboard.row && static_cast<int>(k) == keyboard.column;
            if (key.action == KeyAction::Character) {
                drawKey(renderer, key, key.text, labelScale(key, keyboard.layer), selected, busy);
            } else {
                drawKey(renderer, key,
                        actionLabel(key.action, keyboard.layer, rememberLogin, joinNextRound), 2,
                        selected, busy);
            }
        }
    }
}

}  // namespace vs3
