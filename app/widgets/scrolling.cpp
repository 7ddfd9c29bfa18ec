/*
 * Styles scroll areas: one function colours both bars, alpha included, and the other removes the
 * frame and the background fill of area and viewport.
 */
#include "widgets/scrolling.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

void setThinScrollBars(QAbstractScrollArea* area, const QColor& handle)
{
    AppTheme::setThinScrollBar(area->verticalScrollBar(), handle.rgba());
    AppTheme::setThinScrollBar(area->horizontalScrollBar(), handle.rgba());
}

void setSeeThrough(QAbstractScrollArea* area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
}
