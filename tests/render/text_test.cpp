/*
 * Tests the bitmap text drawer by rendering strings onto software canvases and comparing the
 * pixels. Most checks draw two strings and require identical output, so case folding, fallback
 * glyphs and malformed UTF-8 are judged by what reaches the screen. The geometry tests probe
 * single pixels whose positions come from a six-unit advance and a seven-row glyph, both
 * multiplied by the scale. A local one-fill-per-pixel drawer is the reference that batched text
 * must match under several renderer scales, logical sizes and camera offsets. That test sets the
 * global cameraOffset and resets it afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/draw.hpp"
#include "software_canvas.hpp"

namespace vs3 {
namespace {

// Opaque ink used by every comparison drawn through draw().
constexpr Color white{255, 255, 255, 255};

// Draws a string on a fresh small canvas.
void draw(SoftwareCanvas& canvas, std::string_view s, int scale = 2, float x = 4, float y = 4) {
    // Clearing first leaves only this string on the canvas, so repeated draws on one canvas do not
    // pile up.
    canvas.clear();
    text(canvas.renderer(), x, y, s, scale, white);
}

// Both canvases use scale 2 at (4, 4), so each character takes 12 pixels and about 26 fit across
// 320. Pixels past the edge are never compared.
bool drawsAlike(std::string_view a, std::string_view b) {
    SoftwareCanvas first(320, 40);
    SoftwareCanvas second(320, 40);
    draw(first, a);
    draw(second, b);
    return first.samePixels(second);
}

// Each pair must render the same: lower case folds to upper case, some characters fold onto glyphs
// the font has, and anything without a glyph falls back to '?'.
TEST(Text, FoldsOntoTheGlyphsTheFontHas) {
    const std::pair<const char*, const char*> alike[] = {
        {"the quick brown fox", "THE QUICK BROWN FOX"},
        {"\xC3\xA4\xC3\xA5\xC3\xA9\xC3\xB6\xC3\xBC", "\xC3\x84\xC3\x85\xC3\x89\xC3\x96\xC3\x9C"},
        {"\xE2\x80\x98x\xE2\x80\x99", "'x'"},
        {"\xE2\x80\x9Cx\xE2\x80\x9D", "\"x\""},
        {"\xE2\x80\x93\xE2\x80\x94\xE2\x88\x92", "---"},
        {"a\xC2\xA0"
         "b",
         "A B"},
        {"\xC3\x9F", "?"},  // sharp s is not in the font
        {"\x01", "?"},      // control character
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
    };
    for (const auto& [a, b] : alike)
        EXPECT_TRUE(drawsAlike(a, b)) << a;
    // The last pair in the table compares a sequence with itself, so this check shows that it
    // draws a glyph of its own rather than '?'.
    EXPECT_FALSE(drawsAlike("\xE2\x82\xAC", "?"));
    // Without this check, a drawer that drew nothing would pass every drawsAlike test above.
    EXPECT_FALSE(drawsAlike("A", "B"));
}

// Each byte that belongs to no valid sequence yields its own '?', and decoding resumes at the next
// byte. A lead byte followed by 'A' therefore gives "?A", because 'A' is not taken as a
// continuation.
TEST(Text, MalformedUtf8GivesOneQuestionMarkPerBadByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"A\x80"
         "B",
         "A?B"},                       // lone continuation byte
        {"AB\xC3", "AB?"},             // truncated at the end
        {"A\xE2\x82", "A??"},          // truncated three-byte sequence
        {"\xC0\x80", "??"},            // overlong two-byte encoding
        {"\xE0\x80\x80", "???"},       // overlong three-byte encoding
        {"\xED\xA0\x80", "???"},       // encoded surrogate
        {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
        {"\xC3"
         "A",
         "?A"},              // missing continuation, next byte decoded afresh
        {"\xFF\xF5", "??"},  // bytes that never lead
    };
    for (const auto& [input, expected] : cases)
        EXPECT_TRUE(drawsAlike(input, expected)) << expected;
}

TEST(Text, DecoderConsumesValidSequencesWhole) {
    const std::string s = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
    size_t index = 0;
    // Each call returns one code point and moves index past every byte of its sequence.
    EXPECT_EQ(decodeUtf8(s, index), U'a');
    EXPECT_EQ(decodeUtf8(s, index), U'\u00E4');
    EXPECT_EQ(decodeUtf8(s, index), U'\u20AC');
    EXPECT_EQ(decodeUtf8(s, index), U'\U0001F600');
    // The sequences are 1 + 2 + 3 + 4 bytes long, so index ends at 10.
    EXPECT_EQ(index, s.size());
}

// At scale 2 each character advances 12 pixels. From x = 10 the third 'M' starts at 34, and its
// fifth column spans 42 to 43.
TEST(Text, AdvanceIsSixFontPixelsWithTheLastColumnBlank) {
    SoftwareCanvas canvas(200, 40);
    draw(canvas, "MMM", 2, 10, 4);
    // 'M' lights its first and fifth columns on every row.
    EXPECT_TRUE(canvas.lit(10, 6));
    EXPECT_TRUE(canvas.lit(10 + 24 + 8, 6));
    // Nothing is lit left of the pen's start.
    EXPECT_EQ(canvas.litCount(0, 0, 10, 40), 0);
    // The sixth column is blank, so nothing is lit from 44 on.
    EXPECT_EQ(canvas.litCount(10 + 34, 0, 200, 40), 0);
    EXPECT_GT(canvas.litCount(10 + 32, 0, 10 + 34, 40), 0);
    // Each line is seven font pixels tall.
    EXPECT_EQ(canvas.litCount(0, 4 + 14, 200, 40), 0);
    EXPECT_EQ(canvas.litCount(0, 0, 200, 4), 0);
}

TEST(Text, PixelsSnapToWholeOutputPixels) {
    SoftwareCanvas canvas(40, 20);
    // '|' lights only the middle column; x = 0.6 snaps down to pixel 2 at scale 1.
    draw(canvas, "|", 1, 0.6f, 0.6f);
    // For the middle column, left = floor(0.6 + 2) = 2 and right = floor(3.6) = 3, so one pixel
    // wide. Rows start at floor(0.6) = 0, and row 6 ends at floor(7.6) = 7.
    for (int y = 0; y < 7; ++y) {
        EXPECT_TRUE(canvas.lit(2, y)) << y;
        EXPECT_FALSE(canvas.lit(3, y)) << y;
    }
    EXPECT_FALSE(canvas.lit(2, 7));
}

TEST(Text, EmptyStringOnlySetsTheColour) {
    SoftwareCanvas canvas(40, 20);
    text(canvas.renderer(), 0, 0, "", 1, {1, 2, 3, 4});
    EXPECT_EQ(canvas.litCount(0, 0, 40, 20), 0);
    Uint8 r, g, b, a;
    SDL_GetRenderDrawColor(canvas.renderer(), &r, &g, &b, &a);
    // The draw colour is set even though no glyph follows.
    EXPECT_EQ((Color{r, g, b, a}), (Color{1, 2, 3, 4}));
}

// The font the slow way, one fill call per lit pixel, as the reference for batched text.
void textPixelByPixel(SDL_Renderer* renderer, float x, float y, std::string_view s, int scale,
                      Color color) {
    setColor(renderer, color);
    float sx = 1;
    float sy = 1;
    // Edges are snapped in output pixels, then turned back into logical units. With sx = 1.5 and
    // penX = 10.5 at scale 1, column 0 spans floor(15.75)/1.5 = 10 to floor(17.25)/1.5 ≈ 11.33.
    SDL_RenderGetScale(renderer, &sx, &sy);
    float penX = x;
    size_t index = 0;
    while (index < s.size()) {
        // A code point missing after folding falls back to the '?' glyph on the next line.
        const auto found = glyphs().find(foldCodePoint(decodeUtf8(s, index)));
        const GlyphRows rows = found == glyphs().end() ? glyphs().at(U'?') : found->second;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c) {
                // Each row holds five bits, and 0x10 is the leftmost column.
                if (!(rows[r] & (0x10 >> c))) continue;
                const float left = std::floor((penX + float(c * scale)) * sx) / sx;
                const float right = std::floor((penX + float((c + 1) * scale)) * sx) / sx;
                const float top = std::floor((y + float(r * scale)) * sy) / sy;
                const float bottom = std::floor((y + float((r + 1) * scale)) * sy) / sy;
                // The camera offset is subtracted after snapping, not before.
                const SDL_FRect pixel{left - cameraOffset.x, top - cameraOffset.y,
                                      right - left + 0.01f, bottom - top + 0.01f};
                SDL_RenderFillRectF(renderer, &pixel);
            }
        // The advance is six font pixels whatever the glyph.
        penX += float(6 * scale);
    }
}

TEST(Text, OneBatchPerStringDrawsTheSamePixelsAsOneFillPerPixel) {
    // How the renderer maps logical units to pixels: none, a plain scale, and logical sizes
    // that scale by 1.5 and by an uneven factor with letterboxing.
    const struct {
        int width, height;
        float scale;
        int logicalWidth, logicalHeight;
        Vec2 offset;
    } setups[] = {
        {640, 100, 1, 0, 0, {0, 0}},          {640, 100, 1, 0, 0, {12.5f, -3.25f}},
        {640, 100, 1.5f, 0, 0, {0, 0}},       {960, 150, 0, 640, 100, {0, 0}},
        {700, 113, 0, 640, 100, {-7.75f, 4}}, {533, 83, 0, 640, 100, {0.5f, 0.5f}},
    };
    const char* strings[] = {"VAMOR SKARVENS", "0123456789 %&@#", "a\xC3\xA4\xE2\x82\xAC?|\x80W"};
    const int scales[] = {1, 2, 3, 6};
    // The fractional and negative positions exercise snapping, and x = -5.6 starts partly off the
    // canvas.
    const Vec2 positions[] = {{4, 4}, {10.5f, 7.25f}, {33.3f, 2.7f}, {-5.6f, 60.1f}};
    // Half-transparent over a lit background, so any doubled or missing fill would show.
    const Color ink{200, 150, 100, 140};
    for (const auto& setup : setups) {
        SoftwareCanvas batched(setup.width, setup.height);
        SoftwareCanvas reference(setup.width, setup.height);
        SoftwareCanvas blank(setup.width, setup.height);
        blank.clear({20, 40, 60, 255});
        for (SoftwareCanvas* canvas : {&batched, &reference}) {
            // Setups with a logical size ignore the scale field, which is 0 in those rows.
            if (setup.logicalWidth > 0)
                SDL_RenderSetLogicalSize(canvas->renderer(), setup.logicalWidth,
                                         setup.logicalHeight);
            else
                SDL_RenderSetScale(canvas->renderer(), setup.scale, setup.scale);
        }
        cameraOffset = setup.offset;
        for (const char* s : strings)
            for (int scale : scales)
                for (Vec2 at : positions) {
                    batched.clear({20, 40, 60, 255});
                    reference.clear({20, 40, 60, 255});
                    text(batched.renderer(), at.x, at.y, s, scale, ink);
                    textPixelByPixel(reference.renderer(), at.x, at.y, s, scale, ink);
                    EXPECT_TRUE(batched.samePixels(reference))
                        << s << " scale " << scale << " at " << at.x << "," << at.y << " on "
                        << setup.width << "x" << setup.height;
                    EXPECT_FALSE(batched.samePixels(blank)) << s;
                }
        cameraOffset = {};
    }
}

TEST(Text, GlyphTableHoldsTheWholeFont) {
    EXPECT_EQ(glyphs().size(), 79u);
    // Lower case has no entries of its own; it reaches the table only through folding.
    EXPECT_EQ(glyphs().count(U'a'), 0u);
    EXPECT_EQ(glyphs().at(U'A'), (GlyphRows{0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}));
}

}  // namespace
}  // namespace vs3
