#pragma once

#include "core/theme.h"

#include <QColor>

class QAbstractScrollArea;

// Thin, rounded scroll bars without arrows, drawn in `handle` over a clear track.
void setThinScrollBars(QAbstractScrollArea* area, const QColor& handle = QColor::fromRgba(AppTheme::kScrollHandle));
// A frameless scroll area through which its parent's background shows.
void setSeeThrough(QAbstractScrollArea* area);
