#include "widgets/scrolling.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

void setThinScrollBars(QAbstractScrollArea* area, const QColor& handle)
{
    const QString css = QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 1px 2px; }"
        "QScrollBar::handle { background: rgba(%1, %2, %3, %4); border-radius: 3px; }"
        "QScrollBar::handle:vertical { min-height: 28px; }"
        "QScrollBar::handle:horizontal { min-width: 28px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                            .arg(handle.red())
                            .arg(handle.green())
                            .arg(handle.blue())
                            .arg(handle.alphaF());
    area->verticalScrollBar()->setStyleSheet(css);
    area->horizontalScrollBar()->setStyleSheet(css);
}

void setSeeThrough(QAbstractScrollArea* area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
}
