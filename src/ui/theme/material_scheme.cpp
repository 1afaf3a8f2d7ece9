#include "ui/theme/material_scheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

// Material 3 colour generation, written from the published colour science:
//
//  * sRGB <-> CIE XYZ (D65) <-> CIE L*, with XYZ and linear RGB on a 0..100 scale.
//  * CAM16 (Li et al. 2017) under the default Material viewing conditions: D65
//    white, adapting luminance of a 50 L* grey under 200 lux, average surround,
//    illuminant not discounted. CAM16 gives the hue and chroma of HCT.
//  * HCT -> sRGB: L* fixes the luminance Y; for a hue and chroma, CAM16's
//    lightness J is found that reaches that Y. When the result lies outside sRGB
//    the chroma is lowered (bisection) until it fits, so hue and tone are exact and
//    chroma is the closest reachable.
//  * The "tonal spot" scheme: five tonal palettes from the seed's hue, and every
//    colour role one tone of one palette.

namespace vormeld {
namespace {

constexpr double kPi = std::numbers::pi;

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Vec3 mul(const Mat3 &m, const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

constexpr Mat3 kSrgbToXyz{{{0.41233895, 0.35762064, 0.18051042},
                           {0.2126, 0.7152, 0.0722},
                           {0.01932141, 0.11916382, 0.95034478}}};
constexpr Mat3 kXyzToSrgb{{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
                           {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
                           {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
// CAT16: XYZ to the cone-like space in which CAM16 adapts.
constexpr Mat3 kXyzToCam16Rgb{{{0.401288, 0.650173, -0.051461},
                               {-0.250268, 1.204414, 0.045854},
                               {-0.002079, 0.048952, 0.953127}}};
constexpr Mat3 kCam16RgbToXyz{{{1.8620678, -1.0112547, 0.14918678},
                               {0.38752654, 0.62144744, -0.00897398},
                               {-0.0158415, -0.03412294, 1.0499644}}};
constexpr Vec3 kWhitePointD65{95.047, 100.0, 108.883};

// sRGB channel (0..255) to linear light (0..100), and back.
double linearized(int channel)
{
    const double normalized = channel / 255.0;
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                     : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double linear)
{
    const double normalized = linear / 100.0;
    const double gamma = normalized <= 0.0031308 ? normalized * 12.92
                                                 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(std::lround(gamma * 255.0)), 0, 255);
}

// CIE L* <-> relative luminance Y (0..100).
double lstarFromY(double y)
{
    const double yNormalized = y / 100.0;
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double f = yNormalized > e ? std::cbrt(yNormalized) : (kappa * yNormalized + 16.0) / 116.0;
    return 116.0 * f - 16.0;
}

double yFromLstar(double lstar)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft = (lstar + 16.0) / 116.0;
    const double ft3 = ft * ft * ft;
    return 100.0 * (ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa);
}

double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

double signum(double x) { return x < 0.0 ? -1.0 : (x > 0.0 ? 1.0 : 0.0); }

// The CAM16 viewing conditions every Material colour is judged under.
struct ViewingConditions
{
    double n, aw, nbb, ncb, c, nc, fl, z;
    Vec3 rgbD;

    static const ViewingConditions &standard()
    {
        static const ViewingConditions conditions = make();
        return conditions;
    }

private:
    static ViewingConditions make()
    {
        ViewingConditions vc{};
        const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0; // average
        const Vec3 rgbW = mul(kXyzToCam16Rgb, kWhitePointD65);

        const double f = 0.8 + surround / 10.0;
        vc.c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0)
                        : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        vc.nc = f;
        for (int i = 0; i < 3; ++i)
            vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;

        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        vc.n = yFromLstar(backgroundLstar) / kWhitePointD65[1];
        vc.z = 1.48 + std::sqrt(vc.n);
        vc.nbb = 0.725 / std::pow(vc.n, 0.2);
        vc.ncb = vc.nbb;

        Vec3 rgbA{};
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
        return vc;
    }
};

struct HueChroma
{
    double hue;
    double chroma;
};

// Forward CAM16: XYZ to hue and chroma.
HueChroma cam16FromXyz(const Vec3 &xyz)
{
    const auto &vc = ViewingConditions::standard();
    const Vec3 rgbC = mul(kXyzToCam16Rgb, xyz);
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double adapted = vc.rgbD[i] * rgbC[i];
        const double factor = std::pow(vc.fl * std::abs(adapted) / 100.0, 0.42);
        rgbA[i] = signum(adapted) * 400.0 * factor / (factor + 27.13);
    }
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;

    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);

    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return {hue, alpha * std::sqrt(j / 100.0)};
}

// Inverse CAM16: lightness J, chroma and hue to linear sRGB (0..100, unclipped).
Vec3 linearRgbFromCam16(double j, double chroma, double hue)
{
    const auto &vc = ViewingConditions::standard();
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hueRadians = hue * kPi / 180.0;
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hueSin = std::sin(hueRadians);
    const double hueCos = std::cos(hueRadians);
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hueCos + 108.0 * t * hueSin);
    const double a = gamma * hueCos;
    const double b = gamma * hueSin;
    const Vec3 rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                    (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                    (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 rgbF{};
    for (int i = 0; i < 3; ++i) {
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
        rgbF[i] = signum(rgbA[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42) / vc.rgbD[i];
    }
    return mul(kXyzToSrgb, mul(kCam16RgbToXyz, rgbF));
}

double luminance(const Vec3 &linearRgb) { return mul(kSrgbToXyz, linearRgb)[1]; }

// The linear sRGB colour of this hue and chroma with luminance y, if sRGB has it.
std::optional<Vec3> solveInGamut(double hue, double chroma, double y)
{
    // Luminance rises with J at a fixed hue and chroma: bisect J.
    double low = 0.0;
    double high = 150.0;
    Vec3 rgb{};
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2.0;
        rgb = linearRgbFromCam16(mid, chroma, hue);
        (luminance(rgb) < y ? low : high) = mid;
    }
    // A hundredth of a unit of linear light is far below one 8-bit step.
    constexpr double tolerance = 0.01;
    for (double channel : rgb)
        if (!(channel >= -tolerance && channel <= 100.0 + tolerance))
            return std::nullopt;
    return rgb;
}

QColor colorFromLinear(const Vec3 &rgb)
{
    return QColor(delinearized(rgb[0]), delinearized(rgb[1]), delinearized(rgb[2]));
}

QColor greyFromLstar(double lstar)
{
    const double y = yFromLstar(lstar);
    return colorFromLinear({y, y, y});
}

} // namespace

Hct Hct::fromColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    const Vec3 linear{linearized(rgb.red()), linearized(rgb.green()), linearized(rgb.blue())};
    const Vec3 xyz = mul(kSrgbToXyz, linear);
    const HueChroma cam = cam16FromXyz(xyz);
    return {cam.hue, cam.chroma, lstarFromY(xyz[1])};
}

QColor Hct::toColor() const
{
    if (chroma < 1e-4 || tone < 1e-4 || tone > 99.9999)
        return greyFromLstar(std::clamp(tone, 0.0, 100.0));

    const double h = sanitizeDegrees(hue);
    const double y = yFromLstar(tone);
    if (const auto exact = solveInGamut(h, chroma, y))
        return colorFromLinear(*exact);

    // Out of gamut: the largest chroma that fits, to a hundredth.
    double low = 0.0;
    double high = chroma;
    std::optional<Vec3> best;
    while (high - low > 0.01) {
        const double mid = (low + high) / 2.0;
        if (const auto fit = solveInGamut(h, mid, y)) {
            best = fit;
            low = mid;
        } else {
            high = mid;
        }
    }
    return best ? colorFromLinear(*best) : greyFromLstar(tone);
}

MaterialScheme MaterialScheme::fromSeed(const QColor &seed, bool dark)
{
    const Hct source = Hct::fromColor(seed);
    // Tonal spot: a calm primary of the seed's hue, a muted secondary, a tertiary
    // turned 60 degrees, near-grey neutrals tinted with the seed's hue.
    const TonalPalette primary(source.hue, 36.0);
    const TonalPalette secondary(source.hue, 16.0);
    const TonalPalette tertiary(sanitizeDegrees(source.hue + 60.0), 24.0);
    const TonalPalette neutral(source.hue, 6.0);
    const TonalPalette neutralVariant(source.hue, 8.0);
    const TonalPalette error(25.0, 84.0);

    // Each role is one tone of one palette: (light tone, dark tone).
    const auto pick = [dark](const TonalPalette &palette, double lightTone, double darkTone) {
        return palette.tone(dark ? darkTone : lightTone);
    };

    MaterialScheme s;
    s.dark = dark;
    s.primary = pick(primary, 40, 80);
    s.onPrimary = pick(primary, 100, 20);
    s.primaryContainer = pick(primary, 90, 30);
    s.onPrimaryContainer = pick(primary, 10, 90);
    s.inversePrimary = pick(primary, 80, 40);
    s.secondary = pick(secondary, 40, 80);
    s.onSecondary = pick(secondary, 100, 20);
    s.secondaryContainer = pick(secondary, 90, 30);
    s.onSecondaryContainer = pick(secondary, 10, 90);
    s.tertiary = pick(tertiary, 40, 80);
    s.onTertiary = pick(tertiary, 100, 20);
    s.tertiaryContainer = pick(tertiary, 90, 30);
    s.onTertiaryContainer = pick(tertiary, 10, 90);
    s.error = pick(error, 40, 80);
    s.onError = pick(error, 100, 20);
    s.errorContainer = pick(error, 90, 30);
    s.onErrorContainer = pick(error, 10, 90);
    s.background = pick(neutral, 98, 6);
    s.onBackground = pick(neutral, 10, 90);
    s.surface = pick(neutral, 98, 6);
    s.onSurface = pick(neutral, 10, 90);
    s.surfaceVariant = pick(neutralVariant, 90, 30);
    s.onSurfaceVariant = pick(neutralVariant, 30, 80);
    s.surfaceDim = pick(neutral, 87, 6);
    s.surfaceBright = pick(neutral, 98, 24);
    s.surfaceContainerLowest = pick(neutral, 100, 4);
    s.surfaceContainerLow = pick(neutral, 96, 10);
    s.surfaceContainer = pick(neutral, 94, 12);
    s.surfaceContainerHigh = pick(neutral, 92, 17);
    s.surfaceContainerHighest = pick(neutral, 90, 22);
    s.inverseSurface = pick(neutral, 20, 90);
    s.onInverseSurface = pick(neutral, 95, 20);
    s.outline = pick(neutralVariant, 50, 60);
    s.outlineVariant = pick(neutralVariant, 80, 30);
    s.shadow = neutral.tone(0);
    s.scrim = neutral.tone(0);
    s.surfaceTint = s.primary;
    return s;
}

} // namespace vormeld
