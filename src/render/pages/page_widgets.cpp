/*
 * Implements the shared page pieces on top of panel and text. Every button goes through button,
 * and back, refresh, previous, next and tab only add fixed positions. Back and refresh sit at y
 * 605, left and right; previous and next sit at y 570.
 */
#include "render/pages/page_widgets.hpp"

#include "render/pages/page_format.hpp"

namespace vs3::pages {

void beginFrame(SDL_Renderer* renderer) {
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
}

void title(SDL_Renderer* renderer, const std::string& title) {
    text(renderer, 40, 28, title, 4, palette::cyan);
}

void button(SDL_Renderer* renderer, SDL_FRect rect, float labelX, float labelY,
            const std::string& label, Color color) {
    panel(renderer, rect, color, 230);
    text(renderer, labelX, labelY, label, 2, color);
}

void backButton(SDL_Renderer* renderer) {
    button(renderer, {40, 605, 260, 32}, 48, 613, "BACK [ESC]", palette::cyan);
}

void refreshButton(SDL_Renderer* renderer) {
    button(renderer, {660, 605, 260, 32}, 668, 613, "REFRESH [R]", palette::cyan);
}

void previousButton(SDL_Renderer* renderer, const std::string& label, bool enabled) {
    // A disabled button only changes colour to grey; input handling is elsewhere.
    button(renderer, {40, 570, 270, 32}, 48, 578, label, enabled ? palette::cyan : grey);
}

void nextButton(SDL_Renderer* renderer, const std::string& label, bool enabled) {
    button(renderer, {330, 570, 270, 32}, 338, 578, label, enabled ? palette::cyan : grey);
}

void tab(SDL_Renderer* renderer, int k, const std::string& label, Color color) {
    // Tabs are 300 units apart from x 40: tab 3 starts at 940 and, 285 wide, ends at 1225.
    const float x = 40.0f + 300.0f * static_cast<float>(k);
    button(renderer, {x, 85, 285, 32}, x + 8, 93, label, color);
}

void padHelp(SDL_Renderer* renderer, const std::string& line) {
    text(renderer, 40, 702, "PAD: " + line, 2, {150, 175, 200, 255});
}

void statusLine(SDL_Renderer* renderer, const std::string& status, float y) {
    // The status is cut to 95 bytes before drawing.
    text(renderer, 40, y, cut(status, 95), 2, palette::pink);
}

}  // namespace vs3::pages
