/*
 * Queues notices and shows them one at a time as a banner over the window that holds the router's
 * root widget. A request joins the back of one process-wide queue and then tries to start the next
 * notice, which does nothing while a banner is up. When a banner's timer runs out, it frees the
 * slot and starts the next notice itself, so the queue drains without further calls.
 */
#include "core/state/notifications.h"

#include "core/state/router.h"
#include "core/text.h"
#include "core/theme.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <deque>

namespace {

constexpr int kMargin = 12;

struct Notice {
    QString title, message;
    NoticeKind kind;
    NoticePosition pos;
    int durationMs;
};

AppTheme::Tint colours(NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::Success: return AppTheme::Badge::done;
    case NoticeKind::Info: return AppTheme::Badge::info;
    case NoticeKind::Warning: return AppTheme::Badge::waiting;
    case NoticeKind::Failure: break;
    case NoticeKind::SolidFailure: return {AppTheme::kWhite, AppTheme::kDanger};
    }
    return AppTheme::Badge::danger;
}

// Keeps the banner placed over its window while the window changes size.
class Banner : public QFrame {
public:
    Banner(QWidget* host, NoticePosition pos) : QFrame(host), pos_(pos)
    {
        host->installEventFilter(this);
    }
    void place()
    {
        QWidget* host = parentWidget();
        if (!host) return;
        const int width = std::max(0, host->width() - 2 * kMargin);
        // The width is fixed before adjustSize() so that the height is worked out for the message
        // wrapped at that width. A 400 px wide window gives 376.
        setFixedWidth(width);
        adjustSize();
        // At the bottom of a 600 px high window, a 60 px high banner gets y = 600 - 60 - 12 = 528.
        // A banner taller than the window is held at 0, which keeps its title in view.
        const int y = pos_ == NoticePosition::Top ? kMargin : host->height() - height() - kMargin;
        move(kMargin, std::max(0, y));
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parentWidget() && (e->type() == QEvent::Resize || e->type() == QEvent::ChildAdded)) {
            // Placing waits for the event loop because a child just added is not fully built yet.
            // With the banner as context, the call is dropped if the banner goes first.
            QTimer::singleShot(0, this, [this] { place(); });
        }
        return false;
    }

private:
    NoticePosition pos_;
};

struct Center {
    std::deque<Notice> waiting;
    QPointer<Banner> showing;
    QPointer<QTimer> timer;

    void next()
    {
        if (showing || waiting.empty()) return;
        Notice n = waiting.front();
        waiting.pop_front();
        QWidget* host = Router::instance().rootWidget()->window();
        const AppTheme::Tint tint = colours(n.kind);

        auto* banner = new Banner(host, n.pos);
        banner->setObjectName(QStringLiteral("noticeBanner"));
        banner->setProperty("noticeKind", int(n.kind));
        AppTheme::setTintedPanel(banner, tint, 12);
        auto* layout = new QVBoxLayout(banner);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(2);
        auto* title = plainLabel(n.title, banner);
        title->setObjectName(QStringLiteral("noticeTitle"));
        QFont tf = title->font();
        tf.setBold(true);
        title->setFont(tf);
        auto* message = plainLabel(n.message, banner);
        message->setObjectName(QStringLiteral("noticeMessage"));
        message->setWordWrap(true);
        layout->addWidget(title);
        layout->addWidget(message);
        banner->place();
        banner->show();
        showing = banner;

        auto* t = new QTimer(banner);
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, banner, [this, banner] {
            banner->hide();
            // The running timer is a child of the banner, so deleting the banner here would
            // destroy the timer inside its own signal. The pointer therefore stays set for now and
            // must be cleared by hand, or next() would return at once.
            banner->deleteLater();
            showing = nullptr;
            next();
        });
        t->start(n.durationMs);
        timer = t;
    }
};

Center& center()
{
    static Center* c = new Center;
    return *c;
}

} // namespace

void showNotice(const QString& title, const QString& message, NoticeKind kind, NoticePosition pos, int durationMs)
{
    center().waiting.push_back({title, message, kind, pos, durationMs});
    center().next();
}

QWidget* currentNotice() { return center().showing; }

void clearNoticesForTesting()
{
    auto& c = center();
    c.waiting.clear();
    if (c.showing) delete c.showing.data();
    c.showing = nullptr;
}
