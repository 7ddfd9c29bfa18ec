#pragma once

#include <QString>

class QWidget;

// Light fills with coloured text; SolidFailure is white text on red.
enum class NoticeKind { Success, Info, Warning, Failure, SolidFailure };
enum class NoticePosition { Bottom, Top };

inline constexpr int kNoticeMs = 3000;

// A transient banner (title and message) over the application's window for `durationMs`.
// Banners asked for while one shows wait their turn.
void showNotice(const QString& title, const QString& message, NoticeKind kind,
                NoticePosition pos = NoticePosition::Bottom, int durationMs = kNoticeMs);

// The banner showing now ("noticeBanner" with "noticeTitle" and "noticeMessage"), or nullptr.
QWidget* currentNotice();
// Removes the showing banner and the waiting ones.
void clearNoticesForTesting();
