/*
 * Builds the files of an example car mod in memory and hands them back as names with their bytes;
 * nothing is written to disk here. Most of the code paints the preview picture: a canvas of
 * materials and shades is filled from back to front, each pass painting over the one before, and
 * is turned into palette indices only at the end. The helpers above the painter supply ridge
 * lines, polygon tests, the car's coordinates and the dither pattern, and keep no state between
 * calls.
 */
#include "example_mod.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "byte_io.h"

namespace {

// Used both for the settings line of mod.ini and for the name of the settings file, so the two
// agree.
const char* const kSettingsName = "speedster";

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A stand-in geometry file: the game reads its own format, which the setup
// program copies without looking inside.
std::vector<uint8_t> exampleGeometry() {
    std::vector<uint8_t> bytes = bytesOf("carkit example geometry (placeholder, not a game model)\r\n");
    // Since 37 is odd, 256 bytes in a row hold every byte value once: the pattern starts 11, 48,
    // 85 and repeats after 256 bytes, four times in all.
    for (uint32_t i = 0; i < 1024; ++i) bytes.push_back(static_cast<uint8_t>((i * 37 + 11) & 0xFF));
    return bytes;
}

std::vector<uint8_t> placeholderTextures() {
    return bytesOf("carkit example textures placeholder: build the real pack with texforge-cli\r\n");
}

// ---- the preview picture ----------------------------------------------------
// A sunset scene: sky, sun, clouds, two ranges of hills, grass, a road and the
// car from the side. Every pixel is painted as a material and a shade (0 dark
// .. 1024 light); each material owns a run of palette entries, and an ordered
// dither between neighbouring entries hides the steps of the gradients. Only
// integer arithmetic, so every compiler and machine writes the same bytes.

enum Material : uint8_t {
    // The order is also the order of the rows in kRamps, which are looked up by material number,
    // so a new material needs its ramp at the same place. Everything before kBody counts as
    // scenery.
    kSky,
    kSun,
    kCloud,
    kFarHills,
    kNearHills,
    kGrass,
    kRoad,
    kMarking,
    kBody,  // the car's materials come last: the outline pass relies on it
    kGlass,
    kTyre,
    kRim,
    kHeadlight,
    kTaillight,
    kMaterialCount
};

constexpr int kFullShade = 1024;

struct ColorStop {
    int at;  // shade, rising from stop to stop
    uint8_t r, g, b;
};

// count palette entries from the first stop's colour to the last one's; a
// ramp has two to four stops.
struct Ramp {
    // At least 2, because the palette step divides by count - 1. A ramp with fewer than four stops
    // leaves the rest zero, and rampColor knows its end by a position that no longer rises.
    int count;
    ColorStop stops[4];
};

constexpr Ramp kRamps[kMaterialCount] = {
    {56, {{0, 16, 22, 70}, {420, 70, 60, 140}, {760, 200, 100, 130}, {1024, 255, 182, 110}}},  // sky
    {10, {{0, 255, 170, 90}, {500, 255, 214, 150}, {1024, 255, 250, 222}}},                    // sun
    {16, {{0, 86, 66, 128}, {600, 204, 122, 142}, {1024, 255, 206, 166}}},                     // cloud
    {16, {{0, 80, 58, 124}, {1024, 186, 110, 146}}},                                           // far hills
    {14, {{0, 34, 26, 62}, {1024, 100, 64, 110}}},                                             // near hills
    {20, {{0, 22, 46, 32}, {1024, 112, 150, 74}}},                                             // grass
    {24, {{0, 14, 14, 20}, {1024, 124, 120, 130}}},                                            // road
    {8, {{0, 58, 58, 62}, {1024, 248, 244, 230}}},                                             // marking
    {36, {{0, 36, 0, 8}, {450, 168, 14, 26}, {800, 236, 52, 44}, {1024, 255, 172, 150}}},      // body
    {16, {{0, 12, 16, 34}, {600, 70, 80, 122}, {1024, 196, 206, 236}}},                        // glass
    {10, {{0, 8, 8, 10}, {1024, 74, 74, 82}}},                                                 // tyre
    {14, {{0, 64, 66, 76}, {1024, 242, 242, 250}}},                                            // rim
    {4, {{0, 255, 222, 150}, {1024, 255, 255, 242}}},                                          // headlight
    {4, {{0, 140, 0, 0}, {1024, 255, 96, 64}}},                                                // taillight
};

constexpr uint32_t kPaletteColors = 256;

constexpr int paletteEntriesUsed() {
    int entries = 0;
    for (const Ramp& ramp : kRamps) entries += ramp.count;
    return entries;
}
// The counts add up to 248, which leaves eight entries free. Staying within 256 also keeps every
// index in the one byte a pixel has in the file.
static_assert(paletteEntriesUsed() <= static_cast<int>(kPaletteColors), "the ramps must fit the palette");

struct Paint {
    Material material;
    int shade;
};

int clampShade(int shade) { return std::min(std::max(shade, 0), kFullShade); }

// The colour of a ramp at a shade: straight lines between its stops.
void rampColor(const Ramp& ramp, int shade, uint8_t rgb[3]) {
    // Moves on to the stretch that holds the shade, as long as a further real stop exists. Sky
    // shade 590 lies past the stop at 420 but not past 760, so i becomes 1; t is then 170 of a
    // span of 340, and red comes halfway between 70 and 200, at 135.
    int i = 0;
    while (i + 2 < 4 && ramp.stops[i + 2].at > ramp.stops[i + 1].at && shade > ramp.stops[i + 1].at) ++i;
    const ColorStop& from = ramp.stops[i];
    const ColorStop& to = ramp.stops[i + 1];
    const int span = std::max(1, to.at - from.at);
    const int t = std::min(std::max(shade - from.at, 0), span);
    const uint8_t a[3] = {from.r, from.g, from.b}, b[3] = {to.r, to.g, to.b};
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<uint8_t>(a[c] + ((b[c] - a[c]) * t + span / 2) / span);
}

// A fixed grain for grass and asphalt.
int grain(int x, int y, int amplitude) {
    // A hash of the position, so a pixel gets the same grain on every run. The arithmetic is
    // unsigned because it is meant to wrap around, which is undefined for signed numbers. An
    // amplitude of 64 takes the remainder by 129 and gives -64 to 64.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<int>(h % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
}

// A ridge line: control points every `spacing` columns, their heights from
// a fixed sequence, joined by straight lines. Per column: the height above
// the horizon and whether the slope there rises to the right.
struct Ridge {
    std::vector<int> heights;
    std::vector<bool> rising;
};

Ridge makeRidge(int width, int spacing, int low, int high, uint32_t seed) {
    // A picture narrower than 12 columns makes the caller's width / 12 zero, and the spacing is a
    // divisor below.
    spacing = std::max(1, spacing);
    std::vector<int> points;
    // One point beyond the last stretch is needed, since each column reads points i and i + 1.
    // With width 100 and spacing 8 the loop makes points 0 to 13, and column 99 lies between
    // points 12 and 13.
    for (int i = 0; i <= width / spacing + 1; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The upper bits of the seed choose the height, with low and high both possible.
        points.push_back(low + static_cast<int>((seed >> 16) % static_cast<uint32_t>(std::max(1, high - low + 1))));
    }
    Ridge ridge;
    for (int x = 0; x < width; ++x) {
        const size_t i = static_cast<size_t>(x / spacing);
        const int t = x % spacing;
        ridge.heights.push_back(points[i] + (points[i + 1] - points[i]) * t / spacing);
        // A level stretch counts as not rising.
        ridge.rising.push_back(points[i + 1] > points[i]);
    }
    return ridge;
}

// Even-odd rule on pixel centres; all coordinates are doubled pixels so that
// a centre (2x+1, 2y+1) is a whole number.
struct Point2 {
    int x, y;
};

bool insidePolygon(const std::vector<Point2>& polygon, int x2, int y2) {
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point2 a = polygon[i], b = polygon[j];
        // An edge counts only when exactly one of its ends lies below the row. This gives a corner
        // shared by two edges to one of them when the outline passes through the row there, and it
        // skips level edges, so b.y - a.y is never zero further down.
        if ((a.y > y2) == (b.y > y2)) continue;
        // x2 < the edge's x at y2, multiplied out by (b.y - a.y).
        const int64_t left = static_cast<int64_t>(x2 - a.x) * (b.y - a.y);
        const int64_t edge = static_cast<int64_t>(b.x - a.x) * (y2 - a.y);
        // Multiplying by a negative b.y - a.y turns the comparison round, hence the two cases.
        // Each edge to the right of the point flips the answer, and an odd number of flips means
        // inside.
        if (b.y > a.y ? left < edge : left > edge) inside = !inside;
    }
    return inside;
}

// The car in its own units (tenths of a hundredth of its length), x from
// the rear to the front and y up from the road.
struct CarFrame {
    // left2 and ground2 are in doubled pixels, while length is in whole pixels.
    int left2, ground2, length;

    // The car is 1000 units long, so with a length of 200 pixels x = 500 lies 200 doubled pixels,
    // or 100 pixels, from the rear. y is subtracted because picture rows count downwards. unitsX
    // and unitsY are the way back, with 2 / 1000 turned into 500: 200 * 500 / 200 is 500 again.
    Point2 at(int x, int y) const { return {left2 + x * 2 * length / 1000, ground2 - y * 2 * length / 1000}; }
    std::vector<Point2> polygon(std::initializer_list<Point2> units) const {
        std::vector<Point2> points;
        for (const Point2& p : units) points.push_back(at(p.x, p.y));
        return points;
    }
    int unitsX(int x2) const { return (x2 - left2) * 500 / length; }
    int unitsY(int y2) const { return (ground2 - y2) * 500 / length; }
    int pixels2(int units) const { return units * 2 * length / 1000; }
};

// The paint's shade, lit along the car's height: dark sills, a crease, a
// bright shoulder line and a softer roof.
int bodyShade(int unitsX, int unitsY) {
    struct Level {
        int height, shade;
    };
    // Heights must rise from level to level, as the loop looks for the one pair that encloses
    // unitsY. Height 191 lies halfway between 186 and 196 and gets 860; at unitsX 800 the light
    // from the front adds 75, making 935.
    static const Level profile[] = {{60, 150},  {125, 520},  {130, 270},  {138, 270}, {143, 560},
                                    {186, 720}, {196, 1000}, {212, 1000}, {222, 720}, {340, 480}};
    const size_t count = sizeof profile / sizeof profile[0];
    // Covers heights outside the profile: below it the first shade holds, from its top upwards the
    // last one. The loop replaces this value for heights in between.
    int shade = unitsY < profile[0].height ? profile[0].shade : profile[count - 1].shade;
    for (size_t i = 0; i + 1 < count; ++i) {
        const Level a = profile[i], b = profile[i + 1];
        if (unitsY >= a.height && unitsY < b.height)
            shade = a.shade + (b.shade - a.shade) * (unitsY - a.height) / (b.height - a.height);
    }
    // The sun is ahead of the car: the front catches a little more light.
    return clampShade(shade + (unitsX - 500) / 4);
}

// Holds each rank from 0 to 15 once and repeats every four pixels both ways. Callers compare rank
// * 64 + 32, that is 32 to 992, with a fraction of 1024, so the share of pixels that pass follows
// the fraction.
int bayer(int x, int y) {
    static const int matrix[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    return matrix[(y & 3) * 4 + (x & 3)];
}

}  // namespace

// The record is filled as raw bytes and split into fields by carSettingsFromBytes; the two fields
// set by hand come after that call, because it supplies the whole struct.
CarSettings exampleCarSettings() {
    CarSettingsBytes bytes{};
    // Opaque record bytes: the mod's handling and look values for the game.
    for (size_t i = 0; i < 64; ++i) bytes[i] = static_cast<uint8_t>(0x40 + (i * 7) % 96);
    const uint8_t at296[6] = {0x10, 0x27, 0x00, 0x00, 0x64, 0x00};
    const uint8_t at310[6] = {0xC8, 0x00, 0x2C, 0x01, 0x90, 0x01};
    std::memcpy(bytes.data() + kDataAt296Offset, at296, 6);
    std::memcpy(bytes.data() + kDataAt310Offset, at310, 6);
    CarSettings settings = carSettingsFromBytes(bytes);
    settings.extra_marker = 0;         // the two 6-byte ranges are used
    settings.record_offset = 0x7DF50;  // ZONDA's record
    return settings;
}

std::vector<uint8_t> examplePreviewBitmap(int width, int height) {
    // A size without pixels gives an empty file rather than a header with nothing behind it.
    if (width <= 0 || height <= 0) return {};
    std::vector<Paint> canvas(static_cast<size_t>(width) * static_cast<size_t>(height), Paint{kSky, 0});
    // Does not check its arguments: each pass has to keep x and y within the picture itself.
    auto paintAt = [&](int x, int y) -> Paint& { return canvas[static_cast<size_t>(y) * width + x]; };

    // ---- the landscape
    const int horizon = std::max(1, height * 60 / 100);
    // Rows count from the top. At a height of 300 the horizon is row 180, the road runs from row
    // 204 up to but not including 285, its middle is row 244 and a line is 2 rows thick.
    const int roadTop = height * 68 / 100, roadBottom = height * 95 / 100;
    const int roadMiddle = (roadTop + roadBottom) / 2, lineWidth = std::max(1, height / 125);
    const int sunX = width * 64 / 100, sunY = height * 44 / 100, sunRadius = std::max(1, height / 10);
    // The square of three sun radii, the distance at which the glow has dropped to half: 460 at
    // the sun's centre, 230 here. Distances stay squared, so no root is needed.
    const int64_t glowReach = static_cast<int64_t>(3 * sunRadius) * (3 * sunRadius);
    const int farHigh = std::max(1, height * 20 / 100), nearHigh = std::max(1, height * 9 / 100);
    const Ridge far = makeRidge(width, width / 12, height * 7 / 100, farHigh, 7u);
    const Ridge near = makeRidge(width, width / 6, height * 2 / 100, nearHigh, 12u);
    struct Cloud {
        int x, y, halfWidth, halfHeight;  // percent of the picture's size
    };
    // Later clouds cover earlier ones, and all are painted after the sun, so the last one forms a
    // thin band across its disc.
    static const Cloud clouds[] = {{22, 20, 12, 3}, {31, 26, 9, 2}, {54, 12, 14, 3}, {82, 28, 10, 3}, {62, 43, 9, 1}};

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Paint& paint = paintAt(x, y);
            const size_t column = static_cast<size_t>(x);
            const int64_t sunDx = x - sunX, sunDy = y - sunY, sunDistance2 = sunDx * sunDx + sunDy * sunDy;
            const int glow = static_cast<int>(460 * glowReach / (glowReach + sunDistance2));
            if (y >= horizon) {
                if (y < roadTop || y >= roadBottom) {
                    // Grass darkens from 760 at the horizon towards 460 at the road, and on the
                    // near side from 420 towards 270. The lower limit of 1 on the divisors keeps
                    // very small pictures from dividing by zero.
                    const int shade = y < roadTop ? 760 - (y - horizon) * 300 / std::max(1, roadTop - horizon)
                                                  : 420 - (y - roadBottom) * 150 / std::max(1, height - roadBottom);
                    paint = {kGrass, clampShade(shade + grain(x, y, 64))};
                } else {
                    const bool edgeLine = (y >= roadTop + 2 && y < roadTop + 2 + lineWidth) ||
                                          (y >= roadBottom - 3 - lineWidth && y < roadBottom - 3);
                    // Dashes are 32 columns long with gaps of 24, in fixed pixels whatever the
                    // picture's size. With a line width of 2 they cover four rows, from two above
                    // the road's middle to one below it.
                    const bool dash =
                        y >= roadMiddle - lineWidth / 2 - 1 && y <= roadMiddle + lineWidth / 2 && x % 56 < 32;
                    if (edgeLine || dash)
                        paint = {kMarking, clampShade(760 + grain(x, y, 32))};
                    else
                        paint = {kRoad, clampShade(560 - (y - roadTop) * 140 / std::max(1, roadBottom - roadTop) +
                                                   grain(x, y, 40))};
                }
                continue;
            }
            // Ridge heights are measured up from the horizon, so they are subtracted. The near
            // hills are tested first because they hide the far ones.
            const int nearTop = horizon - near.heights[column], farTop = horizon - far.heights[column];
            // Slopes that face the low sun are lit.
            const bool nearLit = (x < sunX) != near.rising[column];
            // Left of the sun a slope that falls to the right faces it; right of the sun it is one
            // that rises to the right.
            const bool farLit = (x < sunX) != far.rising[column];
            if (y >= nearTop) {
                paint = {kNearHills, clampShade(620 - (y - nearTop) * 400 / nearHigh + (nearLit ? 160 : 0))};
                continue;
            }
            if (y >= farTop) {
                // The far hills grow lighter towards their foot, whereas the near hills grow
                // darker, which keeps the two ranges apart where they meet.
                paint = {kFarHills, clampShade(380 + (y - farTop) * 640 / farHigh + (farLit ? 140 : 0))};
                continue;
            }
            const int64_t sunRadius2 = static_cast<int64_t>(sunRadius) * sunRadius;
            if (sunDistance2 < sunRadius2)
                paint = {kSun, clampShade(kFullShade - static_cast<int>(sunDistance2 * 600 / sunRadius2))};
            else
                paint = {kSky, clampShade(y * kFullShade / horizon + glow)};
            for (const Cloud& cloud : clouds) {
                const int64_t halfWidth = std::max(1, width * cloud.halfWidth / 100);
                const int64_t halfHeight = std::max(1, height * cloud.halfHeight / 100);
                const int64_t dx = x - width * cloud.x / 100, dy = y - height * cloud.y / 100;
                // Distance from the cloud's centre on a scale where 1024 is the rim of the
                // ellipse. Between 700 and 1024 ever more pixels are left as sky: at 862 the limit
                // is 512, which ranks 0 to 7 fall below, so half the pixels are skipped.
                const int64_t reach =
                    dx * dx * 1024 / (halfWidth * halfWidth) + dy * dy * 1024 / (halfHeight * halfHeight);
                // Soft edges: the outer ring thins out in the dither pattern.
                if (reach >= 1024 || (reach > 700 && bayer(x, y) * 64 + 32 < (reach - 700) * 1024 / 324)) continue;
                // Runs from 0 at the cloud's top to 600 at its bottom, so clouds are lit from
                // below by the low sun.
                const int lit = static_cast<int>((dy + halfHeight) * 600 / (2 * halfHeight));
                paint = {kCloud, clampShade(250 + lit + glow / 2)};
            }
        }
    }

    // ---- the car, centred, standing on the near lane
    const int carLength = std::max(1, std::min(width / 2, height));
    const int ground = height * 90 / 100;
    // Centring puts the rear at half of width - carLength; in doubled pixels the half drops out.
    const CarFrame car{width - carLength, 2 * ground, carLength};

    // Motion streaks trailing behind it.
    for (int streak = 0; streak < 3; ++streak) {
        static const int streakHeights[3] = {70, 150, 260};
        const int y = car.at(0, streakHeights[streak]).y / 2;
        // The streaks end a gap of 4 percent of the car's length behind it and are 30, 42 and 54
        // percent long. For a car of 200 pixels that is a gap of 8 and lengths of 60, 84 and 108.
        const int end = car.left2 / 2 - carLength * 4 / 100, length = carLength * (30 + 12 * streak) / 100;
        for (int x = std::max(0, end - length); x < end; ++x)
            if (y >= 0 && y < height && x < width) {
                Paint& paint = paintAt(x, y);
                // Only the shade changes, so a streak takes the colours of whatever lies beneath
                // it. The added light grows from nothing at the far end to almost 280 beside the
                // car.
                paint.shade = clampShade(paint.shade + 280 * (x - end + length) / std::max(1, length));
            }
    }

    // Its shadow on the road.
    const int64_t shadowX2 = car.left2 + carLength, shadowWidth2 = std::max(1, carLength * 112 / 100);
    // Both shadow measures are half axes in doubled pixels, which equal full axes in pixels: the
    // shadow is 112 percent of the car's length wide and 8 percent high.
    const int64_t shadowHeight2 = std::max(1, carLength * 8 / 100);
    // Starting at the horizon keeps the shadow off the sky and the hills.
    for (int y = horizon; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int64_t dx = 2 * x + 1 - shadowX2, dy = 2 * y + 1 - car.ground2;
            const int64_t reach =
                dx * dx * 1024 / (shadowWidth2 * shadowWidth2) + dy * dy * 1024 / (shadowHeight2 * shadowHeight2);
            // Darkest in the middle, where a shade of 512 becomes 200, and fading to no change at
            // the rim, where the factor reaches 1024 / 1024. The material stays, so the road
            // markings show through.
            if (reach < 1024)
                paintAt(x, y).shade = paintAt(x, y).shade * static_cast<int>(400 + reach * 624 / 1024) / 1024;
        }

    const std::vector<Point2> body = car.polygon({{30, 60},
                                                  {8, 70},
                                                  {0, 110},
                                                  {3, 180},
                                                  {40, 195},
                                                  {200, 210},
                                                  {300, 228},
                                                  {400, 300},
                                                  {470, 330},
                                                  {560, 332},
                                                  {640, 300},
                                                  {730, 232},
                                                  {860, 196},
                                                  {960, 160},
                                                  {1000, 125},
                                                  {995, 80},
                                                  {960, 60}});
    // Parts may reach outside the car's 0 to 1000 units, as the wing does behind the rear.
    // insidePolygon joins the last corner to the first, so the outlines need no closing point.
    const std::vector<Point2> wing = car.polygon({{-10, 222}, {90, 226}, {90, 240}, {-15, 240}});
    const std::vector<Point2> wingStand = car.polygon({{50, 190}, {66, 190}, {66, 226}, {50, 226}});
    const std::vector<Point2> window = car.polygon({{340, 240}, {450, 312}, {555, 318}, {700, 238}});
    const std::vector<Point2> pillar = car.polygon({{425, 320}, {450, 320}, {470, 236}, {445, 236}});
    const std::vector<Point2> intake = car.polygon({{330, 120}, {440, 128}, {440, 160}, {360, 156}});
    const std::vector<Point2> doorSeam = car.polygon({{650, 80}, {658, 80}, {668, 234}, {660, 234}});
    const std::vector<Point2> mirror = car.polygon({{665, 236}, {712, 240}, {706, 262}, {668, 258}});
    const std::vector<Point2> headlight = car.polygon({{905, 150}, {985, 128}, {990, 116}, {910, 136}});
    const std::vector<Point2> taillight = car.polygon({{6, 150}, {45, 152}, {45, 175}, {9, 180}});
    // The wheel centres are 85 units up and the wheel radius is 85 units too, so the tyres just
    // touch the ground line.
    const Point2 wheels[2] = {car.at(200, 85), car.at(800, 85)};
    // The wheel radius is kept at 1 or more because it is a divisor in the wheel shading.
    const int64_t wheelRadius2 = std::max(1, car.pixels2(85)), archRadius2 = car.pixels2(100);

    // The highest corner of the car is at 332 units, so rows above 340 need no polygon tests; one
    // more row is kept as a margin for rounding.
    const int carTop = std::max(0, car.at(0, 340).y / 2 - 1);
    for (int y = carTop; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int x2 = 2 * x + 1, y2 = 2 * y + 1;
            const int unitsX = car.unitsX(x2), unitsY = car.unitsY(y2);
            Paint& paint = paintAt(x, y);
            const bool inBody = insidePolygon(body, x2, y2);
            // From here on the order of the tests is the order of the layers: each part that
            // contains the pixel replaces what was painted before.
            if (inBody || insidePolygon(wing, x2, y2) || insidePolygon(wingStand, x2, y2))
                paint = {kBody, bodyShade(unitsX, unitsY)};
            if (insidePolygon(window, x2, y2)) {
                // Sky reflected in the glass, with a bright diagonal streak.
                const int band = unitsX - unitsY * 6 / 10;
                // band stays the same along lines that lean forward 6 units for every 10 up, which
                // makes both streaks slanted: a broad one of 40 units and a narrow one of 15.
                const bool streak = (band >= 400 && band < 440) || (band >= 455 && band < 470);
                paint = {kGlass, clampShade(200 + (unitsY - 245) * 5 + (streak ? 400 : 0))};
                // Tested only within the window, so the parts of the pillar that stick out above
                // and below the glass are not drawn.
                if (insidePolygon(pillar, x2, y2)) paint = {kBody, 520};
            }
            if (insidePolygon(intake, x2, y2)) paint = {kTyre, clampShade(120 + (unitsY - 105) * 3)};
            if (insidePolygon(doorSeam, x2, y2)) paint = {kBody, 200};
            if (insidePolygon(mirror, x2, y2)) paint = {kBody, clampShade(bodyShade(unitsX, unitsY) + 40)};
            if (insidePolygon(headlight, x2, y2)) paint = {kHeadlight, clampShade((unitsX - 900) * 12)};
            if (insidePolygon(taillight, x2, y2)) paint = {kTaillight, clampShade(300 + (unitsY - 150) * 20)};
            for (const Point2& wheel : wheels) {
                const int64_t dx = x2 - wheel.x, dy = y2 - wheel.y, distance2 = dx * dx + dy * dy;
                auto within = [&](int percent) {
                    const int64_t r = wheelRadius2 * percent / 100;
                    return distance2 < r * r;
                };
                // The arch is wider than the wheel, 100 units against 85, so it has to be painted
                // before pixels outside the wheel are skipped. It is limited to the body and
                // leaves the road below untouched.
                if (inBody && distance2 < archRadius2 * archRadius2) paint = {kTyre, 40};
                if (!within(100)) continue;
                const int fromTop = static_cast<int>(dy * 1024 / wheelRadius2);  // -1024 top .. 1024 bottom
                // The rings are tested from the outside in, each branch relying on the ones before
                // having failed. The innermost two go the other way: 7 percent must come before
                // 18, which would take its pixels as well. The spokes fill what is left, between
                // 18 and 62 percent.
                if (!within(78)) {
                    paint = {kTyre, clampShade(330 - fromTop / 4)};
                } else if (!within(70)) {
                    paint = {kTyre, 120};
                } else if (!within(62)) {
                    paint = {kRim, clampShade(760 - fromTop / 4)};
                } else if (within(7)) {
                    paint = {kRim, 380};
                } else if (within(18)) {
                    paint = {kRim, 900};
                } else {
                    // Five spokes: unit directions in 1/1024, 72 degrees apart.
                    static const int spokes[5][2] = {{0, -1024}, {974, -316}, {602, 828}, {-602, 828}, {-974, -316}};
                    const int64_t halfWidth = wheelRadius2 * 9 / 100;
                    bool onSpoke = false;
                    for (const auto& d : spokes) {
                        // along is positive only on the spoke's own side of the hub, which stops
                        // it from continuing opposite. across is the distance from the spoke's
                        // middle line times 1024: for the upright spoke and dx = 3 it is -3072,
                        // hence the limit of halfWidth * 1024 on both sides.
                        const int64_t along = dx * d[0] + dy * d[1], across = dx * d[1] - dy * d[0];
                        onSpoke = onSpoke || (along > 0 && across < halfWidth * 1024 && -across < halfWidth * 1024);
                    }
                    paint = onSpoke ? Paint{kRim, clampShade(640 - fromTop / 3)} : Paint{kTyre, 200};
                }
            }
        }
    }

    // A dark edge where the paint meets the scenery, a seal around the glass.
    const std::vector<Paint> painted = canvas;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (painted[static_cast<size_t>(y) * width + x].material != kBody) continue;
            bool edge = false, seal = false;
            static const int neighbours[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& n : neighbours) {
                const int nx = x + n[0], ny = y + n[1];
                // Nothing lies beyond the picture's border, so a car cut off there gets no dark
                // edge along it.
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const Material material = painted[static_cast<size_t>(ny) * width + nx].material;
                // Scenery is recognised by its place in the enum; tyres, rims and lights touching
                // the paint cause no edge. Where a pixel touches both scenery and glass, the edge
                // shade wins.
                edge = edge || material < kBody;
                seal = seal || material == kGlass;
            }
            if (edge)
                paintAt(x, y).shade = 60;
            else if (seal)
                paintAt(x, y).shade = 90;
        }

    // ---- the file: headers, the palette, rows of indices
    int firstEntry[kMaterialCount];
    std::vector<uint8_t> palette;
    for (int m = 0; m < kMaterialCount; ++m) {
        // An entry takes four bytes, so the sky starts at entry 0, the sun at 56 and the clouds at
        // 66.
        firstEntry[m] = static_cast<int>(palette.size() / 4);
        for (int i = 0; i < kRamps[m].count; ++i) {
            uint8_t rgb[3];
            // Spreads the entries evenly so that the first has shade 0 and the last exactly 1024.
            // The sun's ten entries lie at 0, 113, 227 and so on.
            rampColor(kRamps[m], i * kFullShade / (kRamps[m].count - 1), rgb);
            palette.insert(palette.end(), {rgb[2], rgb[1], rgb[0], 0});  // stored blue, green, red
        }
    }
    palette.resize(kPaletteColors * 4, 0);  // unused entries are black

    // BMP rows are padded to a multiple of four bytes: a width of 5 takes 8. The padding bytes
    // stay zero.
    const size_t rowSize = (static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3);
    std::vector<uint8_t> pixels(rowSize * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Paint paint = paintAt(x, y);
            const int last = kRamps[paint.material].count - 1;
            // Position in the ramp in 1/1024 of an entry. Sky shade 500 gives 500 * 55 = 27500,
            // which is entry 26 and a remainder of 876; ranks 0 to 13 lie below that, so 14 of 16
            // pixels take entry 27 and two take 26. Full shade leaves no remainder and lands on
            // the last entry.
            const int scaled = clampShade(paint.shade) * last;
            // Between two entries the dither pattern picks the upper one as
            // often as the shade is near it.
            const int entry =
                std::min(last, scaled / kFullShade + ((scaled % kFullShade) > bayer(x, y) * 64 + 32 ? 1 : 0));
            // Bottom-up rows: the first stored row is the picture's lowest one.
            pixels[static_cast<size_t>(height - 1 - y) * rowSize + static_cast<size_t>(x)] =
                static_cast<uint8_t>(firstEntry[paint.material] + entry);
        }

    // The file header, the info header and 256 palette entries of four bytes come to 1078 bytes
    // before the first pixel.
    const uint32_t dataOffset = 14 + 40 + kPaletteColors * 4;
    std::vector<uint8_t> file;
    file.push_back('B');
    file.push_back('M');
    appendU32(file, static_cast<uint32_t>(dataOffset + pixels.size()));  // file size
    appendU32(file, 0);                                                  // reserved
    appendU32(file, dataOffset);
    appendU32(file, 40);  // BITMAPINFOHEADER size
    appendU32(file, static_cast<uint32_t>(width));
    appendU32(file, static_cast<uint32_t>(height));  // positive: bottom-up
    // Planes and bits per pixel are 16-bit fields, written as two bytes each with the low one
    // first.
    file.push_back(1);                               // planes
    file.push_back(0);
    file.push_back(8);  // bits per pixel: palette indices
    file.push_back(0);
    appendU32(file, 0);  // BI_RGB
    appendU32(file, static_cast<uint32_t>(pixels.size()));
    appendU32(file, 2835);  // 72 dpi
    appendU32(file, 2835);
    appendU32(file, kPaletteColors);  // palette colours
    appendU32(file, 0);               // all of them matter
    appendBytes(file, palette.data(), palette.size());
    appendBytes(file, pixels.data(), pixels.size());
    return file;
}

// An empty texturesPack is allowed: textures.bin then holds a line of text instead of a pack.
// mod.ini names the settings without their extension, while the file itself carries .umbral.
std::vector<ExampleModFile> exampleModFiles(const std::vector<uint8_t>& texturesPack) {
    std::vector<ExampleModFile> files;
    files.push_back({"mod.ini", bytesOf(std::string("[info]\r\n"
                                                    "car_folder=ZONDA\r\n"
                                                    "target_car_name=Speedster\r\n"
                                                    "author=VKR Modkit\r\n"
                                                    "settings=") +
                                        kSettingsName + "\r\n")});
    files.push_back({std::string(kSettingsName) + ".umbral", encodeCarSettingsFile(exampleCarSettings())});
    files.push_back({"geometry.bin", exampleGeometry()});
    files.push_back({"textures.bin", texturesPack.empty() ? placeholderTextures() : texturesPack});
    files.push_back({"readme.txt", bytesOf("Speedster - an example car mod for VKR:Umbral\r\n"
                                           "\r\n"
                                           "Replaces: 2005 Pagani Zonda F (ZONDA)\r\n"
                                           "Author: VKR Modkit\r\n"
                                           "\r\n"
                                           "Run carkit beside this mod folder, press Install and choose the\r\n"
                                           "game's main folder. Restore original puts the game's files back.\r\n"
                                           "\r\n"
                                           "A reskin of the practice car ZONDA that make-fake-game makes:\r\n"
                                           "textures.bin holds its two textures, BODY and GLASS, painted from\r\n"
                                           "the example textures checker_dxt1.dds and glass_dxt5.dds.\r\n"
                                           "geometry.bin is a placeholder and the record bytes in\r\n"
                                           "speedster.umbral are made up.\r\n")});
    files.push_back({"view.bmp", examplePreviewBitmap(kPreviewWidth, kPreviewHeight)});
    return files;
}
