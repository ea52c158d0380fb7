/*
 * Draws the screen that asks whether to trust a server named in a join link or, when the view
 * carries an error, the screen that refuses the link. renderTrustServer clears the target, draws
 * the framed panel, picks one of the two layouts by whether view.error is empty, and then presents
 * the frame. Both layouts start their text at the shared left edge, and fitted trims lines to
 * lineWidth at six units per character of the given scale.
 */
#include "render/draw.hpp"
#include "render/screens.hpp"

namespace vs3 {

namespace {

constexpr SDL_FRect frame{140, 150, 1000, 400};
constexpr float left = 190;
constexpr float lineWidth = 900;  // inside the frame, with its margins

// Text that fits `width` at `scale` (6 units a character), cut with "..." when longer.
std::string fitted(const std::string& line, float width, int scale) {
    // Characters that fit: at width 900 and scale 3 that is 900 / 18 = 50, so a 60-character line
    // becomes its first 47 characters plus "..." for 50 in all.
    const size_t room = static_cast<size_t>(width / static_cast<float>(6 * scale));
    if (line.size() <= room) return line;
    return line.substr(0, room - 3) + "...";
}

void button(SDL_Renderer* renderer, const SDL_FRect& rect, const char* label, Color accent) {
    setColor(renderer, palette::panelFill(240));
    SDL_RenderFillRectF(renderer, &rect);
    setColor(renderer, accent);
    SDL_RenderDrawRectF(renderer, &rect);
    text(renderer, rect.x + 16, rect.y + 12, label, 3, accent);
}

void question(SDL_Renderer* renderer, const TrustServerView& view) {
    // One line when it fits, else the label and the host on lines of their own.
    const std::string whole = "TRUST SERVER " + view.label + " AT " + view.host + "?";
    // 18 units per character is the scale-3 width used by fitted, so this keeps whole questions of
    // up to 50 characters on one line.
    if (whole.size() * 18 <= lineWidth) {
        text(renderer, left, 190, whole, 3, palette::amber);
    } else {
        text(renderer, left, 178, fitted("TRUST SERVER " + view.label, lineWidth, 3), 3,
             palette::amber);
        text(renderer, left, 212, fitted("AT " + view.host + "?", lineWidth, 3), 3, palette::amber);
    }
    // A 64-character pin shows its first 8 and last 8 characters around " ... ", and any other
    // length shows "?".
    const std::string pin = view.pin.size() == 64
                                ? view.pin.substr(0, 8) + " ... " + view.pin.substr(56)
                                : std::string("?");
    text(renderer, left, 268, "KEY PIN " + pin, 3, palette::cyan);
    text(renderer, left, 318, "CHECK THESE DIGITS WITH THE HOST BEFORE YOU SAY YES.", 2,
         palette::pale);
    text(renderer, left, 348,
         "ACCOUNTS PORT " + std::to_string(view.accountsPort) + "   ROOM PORT " +
             std::to_string(view.matchPort),
         2, palette::pale);
    text(renderer, left, 378, "YES KEEPS IT IN YOUR TRUSTED SERVERS AND OPENS THE LOGIN.", 2,
         palette::pale);
    // The buttons take their rectangles from trustYesButton and trustNoButton, so clicks can be
    // tested against the same rectangles that are drawn.
    button(renderer, trustYesButton, "YES", palette::cyan);
    button(renderer, trustNoButton, "NO", palette::pink);
    text(renderer, left, 512, "ENTER / A - YES     ESC / B - NO", 2, palette::pale);
}

void refusal(SDL_Renderer* renderer, const TrustServerView& view) {
    text(renderer, left, 190, "CANNOT USE THIS JOIN LINK", 4, palette::amber);
    text(renderer, left, 268, fitted(view.error, lineWidth, 2), 2, palette::pink);
    text(renderer, left, 318, "NOTHING WAS SAVED. ASK THE HOST FOR A NEW LINK.", 2, palette::pale);
    button(renderer, trustNoButton, "BACK", palette::pink);
    text(renderer, left, 512, "ENTER / ESC / B - BACK TO THE MENU", 2, palette::pale);
}

}  // namespace

void renderTrustServer(SDL_Renderer* renderer, const TrustServerView& view) {
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
    panel(renderer, frame, palette::cyan, 230);
    // An empty error selects the question; any error text selects the refusal, which offers only
    // BACK.
    if (view.error.empty())
        question(renderer, view);
    else
        refusal(renderer, view);
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
