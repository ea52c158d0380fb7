#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "render/draw.hpp"
#include "software_canvas.hpp"

namespace vs3 {

inline bool sameColour(Color a, Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Whether a screen shows exactly this text in this colour at (x, y): inside the text's box, the
// pixels of that colour are the pixels the same text lights when drawn alone.
inline testing::AssertionResult showsText(const SoftwareCanvas& screen, float x, float y,
                                          std::string_view s, int scale, Color color) {
    SoftwareCanvas alone(screen.width(), screen.height());
    text(alone.renderer(), x, y, s, scale, {255, 255, 255, 255});
    const int left = static_cast<int>(std::floor(x));
    const int top = static_cast<int>(std::floor(y));
    const int x0 = std::max(0, left);
    const int y0 = std::max(0, top);
    const int x1 = std::min(screen.width(), left + 6 * scale * static_cast<int>(s.size()));
    const int y1 = std::min(screen.height(), top + 7 * scale + 1);
    int lit = 0;
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            const bool expected = alone.lit(px, py);
            lit += expected ? 1 : 0;
            if (expected != sameColour(screen.pixel(px, py), color))
                return testing::AssertionFailure()
                       << "\"" << s << "\" differs at (" << px << ", " << py << ")";
        }
    }
    if (lit == 0) return testing::AssertionFailure() << "\"" << s << "\" lights nothing";
    return testing::AssertionSuccess();
}

// Number of pixels of a colour inside a box.
inline int colourCount(const SoftwareCanvas& screen, int x0, int y0, int x1, int y1, Color color) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            count += sameColour(screen.pixel(x, y), color) ? 1 : 0;
    return count;
}

}  // namespace vs3
