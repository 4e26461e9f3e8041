#include "lib/emblem.h"

#include <algorithm>
#include <cmath>

namespace corvane {
namespace {

rgbPixel mix(rgbPixel a, rgbPixel b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  rgbPixel out;
  for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(a[c] + (b[c] - a[c]) * t + 0.5);
  return out;
}

// The placeholder emblem at a point of the unit square (0..1 both ways):
// a dusk-blue tile with a pale inner border, an amber ring open to the
// right and a cream dot at its centre.
rgbPixel emblem(double u, double v) {
  rgbPixel colour = mix({36, 42, 92}, {92, 58, 122}, (u + v) / 2);
  double border = std::min({u, 1 - u, v, 1 - v});
  if (border > 0.045 && border < 0.07) colour = mix(colour, {200, 190, 235}, 0.55);
  double dx = u - 0.5, dy = v - 0.5;
  double r = std::sqrt(dx * dx + dy * dy);
  // Only +, *, / and sqrt (all correctly rounded), so the bytes are the
  // same with any maths library. The opening is the wedge |dy| < 0.9 dx.
  bool opening = dx > 0 && std::abs(dy) < 0.9 * dx;
  if (r > 0.23 && r < 0.34 && !opening) {
    colour = mix({250, 190, 80}, {226, 112, 52}, (v - 0.16) / 0.68);
  }
  if (r < 0.1) colour = {250, 238, 206};
  // A small diamond in the ring's opening.
  if (std::abs(u - 0.76) + std::abs(dy) < 0.06) colour = {250, 238, 206};
  return colour;
}

}  // namespace

image drawEmblem(int64_t side) {
  const int64_t big = 4 * side;
  const double n = static_cast<double>(big);
  image img = newImage(big, big);
  for (int64_t y = 0; y < big; ++y) {
    for (int64_t x = 0; x < big; ++x) {
      img.set(x, y, emblem((static_cast<double>(x) + 0.5) / n, (static_cast<double>(y) + 0.5) / n));
    }
  }
  return shrink(img, 4);
}

}  // namespace corvane
