/*
 * Turns points into a dense polyline in three passes: slopes between neighbours, a limited tangent
 * at each point, then samples of a cubic on each segment. The input must be ordered by x, and its
 * own points stay on the curve.
 */
#include "widgets/charts/smooth_curve.h"

#include <algorithm>
#include <cmath>
#include <vector>

QList<QPointF> smoothCurve(const QList<QPointF>& points, int samplesPerSegment)
{
    const qsizetype n = points.size();
    if (n < 3 || samplesPerSegment < 2) return points;

    // Secant slopes, then tangents limited so that each segment stays monotone (Fritsch–Carlson).
    const std::size_t count = std::size_t(n);
    std::vector<double> h(count - 1), delta(count - 1), m(count);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        h[std::size_t(i)] = points[i + 1].x() - points[i].x();
        // Points with equal x get a slope of 0 instead of a division by zero.
        delta[std::size_t(i)] = h[std::size_t(i)] > 0 ? (points[i + 1].y() - points[i].y()) / h[std::size_t(i)] : 0.0;
    }
    m[0] = delta[0];
    m[std::size_t(n - 1)] = delta[std::size_t(n - 2)];
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const double a = delta[std::size_t(i - 1)], b = delta[std::size_t(i)];
        // Where the slope changes sign or is flat, the point is a peak, a dip or a level stretch
        // and its tangent is 0. Slopes 2 and 4 give 3; 2 and -1 give 0.
        m[std::size_t(i)] = (a * b <= 0) ? 0.0 : (a + b) / 2.0;
    }
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const double d = delta[std::size_t(i)];
        if (d == 0) {
            m[std::size_t(i)] = m[std::size_t(i + 1)] = 0;
            continue;
        }
        const double a = m[std::size_t(i)] / d, b = m[std::size_t(i + 1)] / d;
        const double s = a * a + b * b;
        // Tangents relative to the slope must stay within a circle of radius 3. Ratios 4 and 3
        // give s = 25 and t = 0.6, so they shrink to 2.4 and 1.8.
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            m[std::size_t(i)] = t * a * d;
            m[std::size_t(i + 1)] = t * b * d;
        }
    }

    QList<QPointF> out;
    out.reserve((n - 1) * samplesPerSegment + 1);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const QPointF p0 = points[i], p1 = points[i + 1];
        const double hi = h[std::size_t(i)];
        // The segment's end is left to the next segment's start, so no point is doubled; the last
        // one is appended after the loop. Three points at 12 samples give 25.
        for (int k = 0; k < samplesPerSegment; ++k) {
            const double t = double(k) / samplesPerSegment;
            const double t2 = t * t, t3 = t2 * t;
            // Cubic Hermite form with t from 0 to 1; the tangents are per unit of x, hence the
            // factor hi.
            const double y = (2 * t3 - 3 * t2 + 1) * p0.y() + (t3 - 2 * t2 + t) * hi * m[std::size_t(i)]
                + (-2 * t3 + 3 * t2) * p1.y() + (t3 - t2) * hi * m[std::size_t(i + 1)];
            // Rounding can stray by an ulp; keep the segment inside its ends.
            const double lo = std::min(p0.y(), p1.y()), up = std::max(p0.y(), p1.y());
            out.append(QPointF(p0.x() + t * hi, std::clamp(y, lo, up)));
        }
    }
    out.append(points.back());
    return out;
}
