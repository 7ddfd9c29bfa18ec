#pragma once

#include <QList>
#include <QPointF>

// A smooth curve through points ordered by x, as a dense polyline: monotone cubic
// interpolation, so between two points the curve never leaves their range (no overshoot
// below zero or above a peak). Fewer than three points come back as they are.
QList<QPointF> smoothCurve(const QList<QPointF>& points, int samplesPerSegment = 12);
