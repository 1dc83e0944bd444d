// Draws the application's artwork: a blue-violet disc with a "K" cut out of it, on a
// transparent background, anti-aliased from signed distances so that every size is sharp.
//
//   draw_artwork <size> <output.png>
//
// The logo (200 x 200) and the tray picture (512 x 512) in frontend/ come from this tool.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

struct Point {
  double x;
  double y;
};

// Distance from p to the segment a-b.
double segment_distance(Point p, Point a, Point b) {
  const double abx = b.x - a.x;
  const double aby = b.y - a.y;
  const double t =
      std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / (abx * abx + aby * aby), 0.0, 1.0);
  const double dx = p.x - (a.x + t * abx);
  const double dy = p.y - (a.y + t * aby);
  return std::sqrt(dx * dx + dy * dy);
}

// Coverage of a pixel by a shape whose signed distance (in pixels, negative inside) is d.
double coverage(double d) {
  return std::clamp(0.5 - d, 0.0, 1.0);
}

std::uint8_t channel(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// The glyph in unit coordinates: a disc, and the three strokes of a "K" punched out of it.
constexpr Point DISC_CENTRE{0.5, 0.5};
constexpr double DISC_RADIUS = 0.46;
constexpr double STROKE_RADIUS = 0.055;
constexpr std::array<std::array<Point, 2>, 3> K_STROKES{{
    {{{0.39, 0.28}, {0.39, 0.72}}},
    {{{0.41, 0.53}, {0.64, 0.29}}},
    {{{0.48, 0.46}, {0.64, 0.71}}},
}};

// Blue at the top left, violet at the bottom right.
constexpr std::array<double, 3> BLUE{64, 96, 255};
constexpr std::array<double, 3> VIOLET{138, 74, 243};

std::vector<std::uint8_t> draw(int size) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  const double scale = size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Point unit{(x + 0.5) / scale, (y + 0.5) / scale};
      const double disc =
          std::hypot(unit.x - DISC_CENTRE.x, unit.y - DISC_CENTRE.y) * scale - DISC_RADIUS * scale;
      double stroke = 1e9;
      for (const auto& s : K_STROKES) {
        stroke =
            std::min(stroke, segment_distance(unit, s[0], s[1]) * scale - STROKE_RADIUS * scale);
      }
      const double alpha = coverage(disc) * (1.0 - coverage(stroke));
      const double t = std::clamp((unit.x + unit.y) / 2.0, 0.0, 1.0);
      auto* px = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      for (int c = 0; c < 3; ++c)
        px[c] = channel(BLUE[c] + (VIOLET[c] - BLUE[c]) * t);
      px[3] = channel(alpha * 255.0);
      if (px[3] == 0) px[0] = px[1] = px[2] = 0;
    }
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: draw_artwork <size> <output.png>\n");
    return 2;
  }
  const int size = std::atoi(argv[1]);
  if (size < 8 || size > 4096) {
    std::fprintf(stderr, "draw_artwork: size must be between 8 and 4096\n");
    return 2;
  }
  const auto rgba = draw(size);
  stbi_write_png_compression_level = 9;
  if (stbi_write_png(argv[2], size, size, 4, rgba.data(), size * 4) == 0) {
    std::fprintf(stderr, "draw_artwork: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
