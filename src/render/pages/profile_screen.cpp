/*
 * Draws the player profile page from three preformatted text sections. Each section gets a heading
 * at its own 160-unit band, and at most four lines, split by accounts::pageLines and cut to 98
 * bytes each. Back, refresh and history buttons, the status line and the pad help follow before
 * presenting.
 */
#include "accounts/page_text.hpp"
#include "render/pages/page_format.hpp"
#include "render/pages/page_screens.hpp"
#include "render/pages/page_widgets.hpp"

namespace vs3 {

void renderProfile(SDL_Renderer* renderer, const std::array<std::string, 3>& sections,
                   const std::string& status) {
    pages::beginFrame(renderer);
    pages::title(renderer, "PLAYER PROFILE");
    const char* headings[3] = {"IDENTITY / RANKING", "CURRENT SEASON", "ALL TIME"};
    for (int a = 0; a < 3; ++a) {
        const float top = 160.0f * static_cast<float>(a);
        text(renderer, 40, 90 + top, headings[a], 2, palette::amber);
        const auto lines = accounts::pageLines(sections[static_cast<size_t>(a)], 4);
        // The k < 4 bound holds even if pageLines returns more lines.
        for (size_t k = 0; k < lines.size() && k < 4; ++k)
            text(renderer, 40, 120 + top + 26.0f * static_cast<float>(k), cut(lines[k], 98), 2,
                 palette::pale);
    }
    pages::button(renderer, {40, 605, 260, 32}, 50, 613, "BACK [ESC]", palette::cyan);
    pages::button(renderer, {660, 605, 260, 32}, 670, 613, "REFRESH [R]", palette::cyan);
    pages::button(renderer, {950, 605, 280, 32}, 960, 613, "HISTORY [H]", palette::cyan);
    pages::statusLine(renderer, status);
    pages::padHelp(renderer, "Y HISTORY  X REFRESH  B BACK");
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
