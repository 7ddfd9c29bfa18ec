/*
 * Converts 8-bit colours to CAM16 hue and chroma with L* tone, and finds a colour for wanted
 * values. Going forward, channels are linearised, taken to XYZ and cone responses, then compressed
 * and combined. Going back, solveToArgb first iterates on J for an exact colour, and if that fails
 * it searches the surface of the RGB cube for the hue at the same luminance. Both ways share the
 * viewing conditions, so a changed formula in one needs its counterpart in the other. Linear
 * channels and luminance run from 0 to 100.
 */
#include "core/hct/hct.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace hct {
namespace {

constexpr double kPi = 3.14159265358979323846;
using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Linear sRGB (0..100) <-> CIE XYZ (D65).
constexpr Mat3 kSrgbToXyz = {{{0.41233895, 0.35762064, 0.18051042},
                              {0.2126, 0.7152, 0.0722},
                              {0.01932141, 0.11916382, 0.95034478}}};
// CIE XYZ -> CAM16 cone space.
constexpr Mat3 kXyzToCam16 = {{{0.401288, 0.650173, -0.051461},
                               {-0.250268, 1.204414, 0.045854},
                               {-0.002079, 0.048952, 0.953127}}};
constexpr Vec3 kWhitePoint = {95.047, 100.0, 108.883};
constexpr Vec3 kLuminanceOfLinrgb = {0.2126, 0.7152, 0.0722};

Vec3 apply(const Mat3& m, const Vec3& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat3 product(const Mat3& a, const Mat3& b)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

Mat3 inverse(const Mat3& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
        - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
        + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r;
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

double signum(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign of its input, so -30 stays -30 and the added turn makes it 330.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// Four turns are added first so that fmod sees no negative number; this holds down to -8 pi, and
// -pi/2 becomes 3 pi/2.
double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}

double labInvF(double ft)
{
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const double cube = ft * ft * ft;
    // The test is on the cube because that is the t of the root branch in labF.
    return cube > e ? cube : (116 * ft - 16) / kappa;
}

struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    Vec3 rgbD;
};

ViewingConditions standardConditions()
{
    const double adaptingLuminance = 200.0 / kPi * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    const Vec3 rgbW = apply(kXyzToCam16, kWhitePoint);

    ViewingConditions v{};
    const double f = 0.8 + surround / 10.0;
    // With surround 2, f is 1.0, so the first branch gives c = 0.59 + 0.10 * 1 = 0.69.
    v.c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    v.nc = f;
    // d is the degree of adaptation to the white: 1 would scale each cone response of white to
    // 100, 0 would leave it as it is.
    for (int i = 0; i < 3; ++i) v.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    v.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    v.flRoot = std::pow(v.fl, 0.25);
    v.n = yFromLstar(backgroundLstar) / kWhitePoint[1];
    v.z = 1.48 + std::sqrt(v.n);
    v.nbb = 0.725 / std::pow(v.n, 0.2);
    v.ncb = v.nbb;
    Vec3 rgbA;
    for (int i = 0; i < 3; ++i) {
        const double factor = std::pow(v.fl * v.rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    // The response of white, from the same sum that fromArgb forms, so that white comes out at J =
    // 100.
    v.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * v.nbb;
    return v;
}

const ViewingConditions& conditions()
{
    static const ViewingConditions v = standardConditions();
    return v;
}

double adapt(double component)
{
    // The power needs a non-negative base, so the sign is put back afterwards. Results stay
    // between -400 and 400.
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double unadapt(double adapted)
{
    const double a = std::abs(adapted);
    // Solving 400 * af / (af + 27.13) = a for af gives this quotient; it needs a below 400.
    const double base = std::max(0.0, 27.13 * a / (400.0 - a));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// The solver works on linear RGB scaled by the viewing conditions' discount and luminance
// adaptation: the cone responses right before the non-linear compression.
struct SolverTables {
    Mat3 scaledFromLinrgb;
    Mat3 linrgbFromScaled;
    std::array<double, 255> criticalPlanes; // linear values where an 8-bit channel steps
};

const SolverTables& tables()
{
    static const SolverTables t = [] {
        SolverTables s{};
        const auto& v = conditions();
        Mat3 scale{};
        for (int i = 0; i < 3; ++i) scale[i][i] = v.fl * v.rgbD[i] / 100.0;
        // Read from right to left: linear RGB to XYZ, to cones, then the scale. hueOf can then
        // compress the result directly.
        s.scaledFromLinrgb = product(scale, product(kXyzToCam16, kSrgbToXyz));
        s.linrgbFromScaled = inverse(s.scaledFromLinrgb);
        for (int i = 0; i < 255; ++i) {
            // Entry i lies halfway between the 8-bit values i and i + 1, where rounding switches
            // from one to the other.
            const double normalized = (i + 0.5) / 255.0;
            s.criticalPlanes[i] = 100.0
                * (normalized <= 0.040449936 ? normalized / 12.92 : std::pow((normalized + 0.055) / 1.055, 2.4));
        }
        return s;
    }();
    return t;
}

double trueDelinearized(double component)
{
    // Left unrounded for limitColour, which must know on which side of a rounding step a channel
    // lies; 100 gives 255.
    const double normalized = component / 100.0;
    const double d = normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return d * 255.0;
}

Argb argbFromLinrgb(const Vec3& linrgb)
{
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

double hueOf(const Vec3& linrgb)
{
    // Uses the same opponent sums as fromArgb but stops at the angle, in radians from -pi to pi.
    const Vec3 scaled = apply(tables().scaledFromLinrgb, linrgb);
    const double r = adapt(scaled[0]), g = adapt(scaled[1]), b = adapt(scaled[2]);
    const double a = (11.0 * r - 12.0 * g + b) / 11.0;
    const double bb = (r + g - 2.0 * b) / 9.0;
    return std::atan2(bb, a);
}

// True when b comes before c on the way up from a, across the wrap too: for 6.0, 0.1 and 1.0 the
// distances are about 0.38 and 1.28. With a equal to c it is false.
bool cyclic(double a, double b, double c) { return sanitizeRadians(b - a) < sanitizeRadians(c - a); }

Vec3 lerp(const Vec3& from, double t, const Vec3& to)
{
    return {from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t, from[2] + (to[2] - from[2]) * t};
}

// Point of segment from-to whose coordinate on `axis` equals `value`.
Vec3 onPlane(const Vec3& from, double value, const Vec3& to, int axis)
{
    // The ends must differ on this axis. Between 20 and 60, the value 30 gives t = 0.25. Ends of
    // equal luminance give a point of that luminance, since it is linear in the channels.
    return lerp(from, (value - from[axis]) / (to[axis] - from[axis]), to);
}

bool bounded(double x) { return 0.0 <= x && x <= 100.0; }

constexpr Vec3 kNone = {-1.0, -1.0, -1.0};

// The n-th (0..11) candidate vertex of the polygon where the plane of luminance y cuts the
// RGB cube: two channels at 0 or 100, the third solved for y.
Vec3 cubeVertex(double y, int n)
{
    // Each group of four n solves one channel, while the other two run through the combinations of
    // 0 and 100. For y = 50, n = 0 needs r of about 235 and is rejected, while n = 4 gives g of
    // about 69.9.
    const double first = n % 4 <= 1 ? 0.0 : 100.0;
    const double second = n % 2 == 0 ? 0.0 : 100.0;
    const auto& k = kLuminanceOfLinrgb;
    if (n < 4) {
        const double r = (y - first * k[1] - second * k[2]) / k[0];
        return bounded(r) ? Vec3{r, first, second} : kNone;
    }
    if (n < 8) {
        const double g = (y - second * k[0] - first * k[2]) / k[1];
        return bounded(g) ? Vec3{second, g, first} : kNone;
    }
    const double b = (y - first * k[0] - second * k[1]) / k[2];
    return bounded(b) ? Vec3{first, second, b} : kNone;
}

// The edge of that polygon on which the target hue lies.
std::pair<Vec3, Vec3> edgeWithHue(double y, double targetHue)
{
    Vec3 left = kNone, right = kNone;
    double leftHue = 0, rightHue = 0;
    bool initialized = false, uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = cubeVertex(y, n);
        if (mid[0] < 0) continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // After the first vertex both ends have the same hue, for which cyclic is false, so uncut
        // forces the first split of the full circle. Later a vertex counts only when it lies
        // between the ends, and it replaces the end that keeps the target inside.
        if (uncut || cyclic(leftHue, midHue, rightHue)) {
            uncut = false;
            if (cyclic(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// The colour of luminance y and the target hue on the surface of the RGB cube (maximum chroma),
// narrowed down along each axis at the planes where 8-bit channel values change.
Vec3 limitColour(double y, double targetHue)
{
    auto [left, right] = edgeWithHue(y, targetHue);
    double leftHue = hueOf(left);
    const auto& planes = tables().criticalPlanes;
    for (int axis = 0; axis < 3; ++axis) {
        // An equal channel has nothing to narrow, and onPlane would divide by zero.
        if (left[axis] == right[axis]) continue;
        int lPlane, rPlane;
        if (left[axis] < right[axis]) {
            // The planes are rounded outwards to enclose the segment: a left channel of 10.2 gives
            // plane 9, which lies at 9.5, and a right one of 200.4 gives plane 200, at 200.5.
            lPlane = int(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = int(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        // The widest span is from -1 to 255, and eight halvings bring its 256 steps down to 1.
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = onPlane(left, planes[std::clamp(mPlane, 0, 254)], right, axis);
            const double midHue = hueOf(mid);
            if (cyclic(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    // Between two neighbouring planes a channel rounds to one 8-bit value, so the middle can stand
    // for what is left of the segment.
    return lerp(left, 0.5, right);
}

// The in-gamut colour of exactly this hue, chroma and luminance, found by Newton steps on J;
// 0 when there is none.
Argb exactColour(double hueRadians, double chroma, double y)
{
    const auto& v = conditions();
    double j = std::sqrt(y) * 11.0;
    const double tInner = 1.0 / std::pow(1.64 - std::pow(0.29, v.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * v.nc * v.ncb;
    const double hSin = std::sin(hueRadians), hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNorm = j / 100.0;
        // Undoes the last chroma step of fromArgb; the zero case avoids a division by a zero J.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNorm);
        const double t = std::pow(alpha * tInner, 1.0 / 0.9);
        const double ac = v.aw * std::pow(jNorm, 1.0 / v.c / v.z);
        const double p2 = ac / v.nbb;
        // gamma is the length of the opponent vector (a, b), solved from the formula for t in
        // fromArgb with the hue direction known.
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos, b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 linrgb = apply(tables().linrgbFromScaled, Vec3{unadapt(rA), unadapt(gA), unadapt(bA)});
        // A negative channel means that the colour lies outside the cube, and solveToArgb goes on
        // to the surface search.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return 0;
        const auto& k = kLuminanceOfLinrgb;
        const double fnj = k[0] * linrgb[0] + k[1] * linrgb[1] + k[2] * linrgb[2];
        if (fnj <= 0) return 0;
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return 0;
            return argbFromLinrgb(linrgb);
        }
        // Luminance grows about like J squared: fn'(j) ~ 2 fn(j) / j.
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return 0;
}

} // namespace

Argb argbFromRgb(int r, int g, int b)
{
    // The alpha is fixed at ff. A channel keeps its low eight bits, so 256 would become 0;
    // delinearized clamps before it gets here.
    return 0xff000000u | (Argb(r & 0xff) << 16) | (Argb(g & 0xff) << 8) | Argb(b & 0xff);
}

double linearized(int component)
{
    const double normalized = component / 255.0;
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0 : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double component)
{
    return std::clamp(int(std::lround(trueDelinearized(component))), 0, 255);
}

double yFromLstar(double lstar) { return 100.0 * labInvF((lstar + 16.0) / 116.0); }

double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double lstarFromArgb(Argb argb)
{
    const Vec3 lin = {linearized(int((argb >> 16) & 0xff)), linearized(int((argb >> 8) & 0xff)),
                      linearized(int(argb & 0xff))};
    return lstarFromY(apply(kSrgbToXyz, lin)[1]);
}

Argb argbFromLstar(double lstar)
{
    const int c = delinearized(yFromLstar(lstar));
    return argbFromRgb(c, c, c);
}

Cam16 Cam16::fromArgb(Argb argb)
{
    const auto& v = conditions();
    const Vec3 lin = {linearized(int((argb >> 16) & 0xff)), linearized(int((argb >> 8) & 0xff)),
                      linearized(int(argb & 0xff))};
    const Vec3 cone = apply(kXyzToCam16, apply(kSrgbToXyz, lin));
    Vec3 adapted;
    for (int i = 0; i < 3; ++i) {
        const double d = v.rgbD[i] * cone[i];
        const double f = std::pow(v.fl * std::abs(d) / 100.0, 0.42);
        adapted[i] = signum(d) * 400.0 * f / (f + 27.13);
    }
    const double a = (11.0 * adapted[0] - 12.0 * adapted[1] + adapted[2]) / 11.0;
    const double b = (adapted[0] + adapted[1] - 2.0 * adapted[2]) / 9.0;
    const double u = (20.0 * adapted[0] + 20.0 * adapted[1] + 21.0 * adapted[2]) / 20.0;
    const double p2 = (40.0 * adapted[0] + 20.0 * adapted[1] + adapted[2]) / 20.0;

    Cam16 cam;
    cam.hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
    const double ac = p2 * v.nbb;
    cam.j = 100.0 * std::pow(ac / v.aw, v.c * v.z);
    cam.q = 4.0 / v.c * std::sqrt(cam.j / 100.0) * (v.aw + 4.0) * v.flRoot;
    const double huePrime = cam.hue < 20.14 ? cam.hue + 360.0 : cam.hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * v.nc * v.ncb;
    // The 0.305 keeps the divisor above zero for black, whose t and chroma are then 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, v.n), 0.73) * std::pow(t, 0.9);
    cam.chroma = alpha * std::sqrt(cam.j / 100.0);
    cam.m = cam.chroma * v.flRoot;
    cam.s = 50.0 * std::sqrt(alpha * v.c / (v.aw + 4.0));
    return cam;
}

Argb solveToArgb(double hueDegrees, double chroma, double tone)
{
    // Without chroma, or at the black and white ends, the hue has no visible effect and a grey is
    // enough. The solvers below thus get a luminance strictly between 0 and 100.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) return argbFromLstar(tone);
    const double hueRadians = sanitizeDegrees(hueDegrees) / 180.0 * kPi;
    const double y = yFromLstar(tone);
    // Zero can mean no result because argbFromRgb sets the alpha, so no real colour is 0.
    // limitColour takes no chroma: it returns the strongest one available.
    if (Argb exact = exactColour(hueRadians, chroma, y)) return exact;
    return argbFromLinrgb(limitColour(y, hueRadians));
}

Hct::Hct(Argb argb) : argb_(argb)
{
    // The coordinates are computed back from the colour itself, so after from() the chroma may be
    // lower than the one asked for, and hue and tone may differ slightly through 8-bit rounding.
    const Cam16 cam = Cam16::fromArgb(argb);
    hue_ = cam.hue;
    chroma_ = cam.chroma;
    tone_ = lstarFromArgb(argb);
}

Hct Hct::from(double hue, double chroma, double tone) { return Hct(solveToArgb(hue, chroma, tone)); }

Hct Hct::fromArgb(Argb argb) { return Hct(argb); }

} // namespace hct
