/*
 * Turns one seed colour and a set of fixed colours into what Qt widgets are drawn with: a palette,
 * a style sheet for the application, a proxy style for icon sizes, and small sheets for single
 * widgets. The seed's colour roles are computed once and read by name, so palette, sheets and
 * arrow images agree. apply() installs the application-wide parts, and the sheets of single
 * widgets then refine them. A function that styles one widget replaces that widget's whole sheet,
 * so two such calls do not add up: the last one wins. Text and fill must therefore be set together
 * in one call.
 */
#include "core/theme.h"

#include "core/hct/scheme.h"
#include "core/icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <string>

namespace {

// The scheme's colours by role name, computed on first use and kept until exit, so callers may
// hold the reference.
const std::map<std::string, hct::Argb>& roles()
{
    static const auto r = hct::lightRoles(hct::TonalSpot(AppTheme::kSeed));
    return r;
}

// Short form for this file. A misspelt name gives an invalid colour and no error, and hex() then
// writes it as "#000000".
QColor role(const char* name) { return AppTheme::seedTone(name); }

// Drops the alpha, so it suits opaque colours; a translucent one has to go through rgba() or
// cssColour().
QString hex(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

// The opacity, from 0 to 1, comes from `alpha` alone; the alpha held in `c` is ignored. The seed
// at 0.08 becomes "rgba(79, 70, 229, 0.08)".
QString rgba(const QColor& c, double alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// A colour with a state layer of `overlay` at the given opacity on top.
QColor layered(const QColor& base, const QColor& overlay, double opacity)
{
    // Moves each channel from `a` towards `b` by the opacity; adding 0.5 before the cut to int
    // rounds to nearest, as channels are not negative. White at 0.08 over the seed: red 79 + 176 ×
    // 0.08 + 0.5 = 93.58, so 93, and the whole colour is #5D55E7.
    auto mix = [&](int a, int b) { return int(a + (b - a) * opacity + 0.5); };
    // Built from three channels, so the result is opaque whatever alpha the inputs had.
    return QColor(mix(base.red(), overlay.red()), mix(base.green(), overlay.green()), mix(base.blue(), overlay.blue()));
}

// Chevron images for the drop-down and step buttons of combo, spin and date boxes: style
// sheets take images from files, so they are drawn once into a directory of the run.
struct Chevrons {
    // Full paths of the PNG files; a path is empty when its image could not be written.
    QString down, up;
};

const Chevrons& chevrons()
{
    // Static because the style sheet refers to the files by path for the whole run, and the
    // directory is deleted with its contents when this object is destroyed. It stands before `c`,
    // whose initialiser writes into it.
    static QTemporaryDir dir;
    static const Chevrons c = [] {
        auto draw = [](bool up) -> QString {
            if (!dir.isValid()) return {};
            // Twice the 18 px at which the style sheet shows the drop-down arrow.
            QImage img(36, 36, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(role("onSurfaceVariant"), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath path;
            // Image y grows downwards: the down chevron has its ends at 14 and its tip at 22, the
            // up chevron its ends at 22 and its tip at 14. The names fit the down case.
            const qreal top = up ? 22 : 14, bottom = up ? 14 : 22;
            path.moveTo(10, top);
            path.lineTo(18, bottom);
            path.lineTo(26, top);
            p.drawPath(path);
            p.end();
            const QString file = dir.filePath(up ? QStringLiteral("up.png") : QStringLiteral("down.png"));
            // A failed save gives the same empty path as an unusable directory: the sheet then has
            // an empty url() and the rest of it is unaffected.
            return img.save(file) ? file : QString();
        };
        return Chevrons{draw(false), draw(true)};
    }();
    return c;
}

// Fills all three colour groups alike first, then weakens the text of the disabled group.
QPalette buildPalette()
{
    QPalette p;
    const QColor page(AppTheme::kPageBackground);
    const QColor onSurface = role("onSurface");
    const QColor primary(AppTheme::kSeed);
    // Palette colours are stored per group. Naming all three keeps, for instance, a selection in
    // the seed colour when its window loses the focus.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, page);
        p.setColor(group, QPalette::WindowText, onSurface);
        p.setColor(group, QPalette::Base, Qt::white);
        p.setColor(group, QPalette::AlternateBase, role("surfaceContainerLow"));
        p.setColor(group, QPalette::Text, onSurface);
        p.setColor(group, QPalette::Button, role("surfaceContainerLow"));
        p.setColor(group, QPalette::ButtonText, primary);
        p.setColor(group, QPalette::BrightText, role("onError"));
        p.setColor(group, QPalette::Highlight, primary);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, primary);
        p.setColor(group, QPalette::LinkVisited, role("tertiary"));
        p.setColor(group, QPalette::ToolTipBase, role("inverseSurface"));
        p.setColor(group, QPalette::ToolTipText, role("onInverseSurface"));
        p.setColor(group, QPalette::PlaceholderText, role("onSurfaceVariant"));
        p.setColor(group, QPalette::Light, Qt::white);
        p.setColor(group, QPalette::Midlight, role("surfaceContainerHigh"));
        p.setColor(group, QPalette::Mid, role("outlineVariant"));
        p.setColor(group, QPalette::Dark, role("outline"));
        p.setColor(group, QPalette::Shadow, role("shadow"));
    }
    // Must come after the loop, which has just written full-strength text into the disabled group.
    // Button text also changes its base here, from the seed colour to onSurface at 38 %.
    QColor disabledText = onSurface;
    disabledText.setAlphaF(0.38f);
    for (auto r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, disabledText);
    return p;
}

} // namespace

// A null name is looked up as an empty one, because building a std::string from a null pointer is
// undefined.
QColor AppTheme::seedTone(const char* name)
{
    const auto& r = roles();
    const auto it = r.find(name ? name : "");
    if (it == r.end()) return {};
    // fromRgb ignores the alpha byte, so a known role is returned opaque.
    return QColor::fromRgb(it->second);
}

// Built on the first call and shared afterwards; the reference stays valid until exit.
const QPalette& AppTheme::palette()
{
    static const QPalette p = buildPalette();
    return p;
}

// Tries the families in order of preference and keeps the first answer for the run, so a font
// registered after the first call is not considered. The last resort is returned without checking
// that it is installed.
QString AppTheme::fontFamily()
{
    static const QString family = [] {
        for (const char* name : {"Segoe UI", "Inter"})
            if (QFontDatabase::hasFamily(QLatin1String(name))) return QString::fromLatin1(name);
        return QStringLiteral("DejaVu Sans");
    }();
    return family;
}

// The placeholders are filled by number across three arg() calls: the first takes %1 to %9, the
// second %10 to %16, the third %17 and %18. An argument added in the middle shifts all those after
// it, so new ones are best numbered from %19. Rules for flat and destructive buttons follow the
// general button rules they override.
QString AppTheme::styleSheet()
{
    const QColor primary(kSeed);
    const QColor onSurface = role("onSurface");
    // A type selector also matches subclasses, so QAbstractSpinBox covers number, date and time
    // boxes.
    const QStringList inputTypes = {QStringLiteral("QLineEdit"), QStringLiteral("QTextEdit"),
        QStringLiteral("QPlainTextEdit"), QStringLiteral("QAbstractSpinBox"), QStringLiteral("QComboBox")};
    // Repeats the state after each type, because in a comma-separated list a state belongs only to
    // the selector it is attached to: ":focus" gives "QLineEdit:focus, QTextEdit:focus" and so on.
    auto selectors = [&](const QString& state) {
        QStringList out;
        for (const auto& t : inputTypes) out << t + state;
        return out.join(QStringLiteral(", "));
    };
    const QString inputs = selectors(QString());
    const QString focused = selectors(QStringLiteral(":focus"));
    const QString disabled = selectors(QStringLiteral(":disabled"));
    // A 0.5-pixel line drawn as a 1-pixel line at half strength; the focused line is 1 pixel too,
    // so the text stays in place when the focus moves.
    return QStringLiteral(
               "%1 { background-color: #FFFFFF; color: %3; border: 1px solid %4; border-radius: 8px;"
               " padding: 10px 12px; selection-background-color: %5; selection-color: #FFFFFF; }\n"
               "%2 { border: 1px solid %5; }\n"
               "%14 { color: %6; }\n"
               "QPushButton { background-color: %5; color: #FFFFFF; border: none; border-radius: 8px;"
               " padding: 12px 20px; }\n"
               "QPushButton:hover { background-color: %7; }\n"
               "QPushButton:pressed { background-color: %8; }\n"
               "QPushButton:disabled { background-color: %9; color: %6; }\n"
               "QPushButton[flat=\"true\"] { background-color: transparent; color: %5; padding: 8px 12px; }\n"
               "QPushButton[flat=\"true\"]:hover { background-color: %10; }\n"
               "QPushButton[flat=\"true\"]:pressed { background-color: %11; }\n"
               "QPushButton[flat=\"true\"]:disabled { background-color: transparent; color: %6; }\n"
               "QPushButton[destructive=\"true\"] { background-color: %17; }\n"
               "QPushButton[destructive=\"true\"]:hover { background-color: %18; }\n"
               "QPushButton[destructive=\"true\"]:disabled { background-color: %9; }\n"
               "QToolTip { color: %12; background-color: %13; border: none; padding: 4px 8px; }\n"
               "QComboBox::drop-down, QDateTimeEdit::drop-down { border: none; width: 28px;"
               " subcontrol-position: center right; }\n"
               "QComboBox::down-arrow, QDateTimeEdit::down-arrow { image: url(%15); width: 18px; height: 18px; }\n"
               "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { border: none; background: transparent;"
               " width: 22px; }\n"
               "QAbstractSpinBox::up-button { subcontrol-position: top right; }\n"
               "QAbstractSpinBox::down-button { subcontrol-position: bottom right; }\n"
               "QAbstractSpinBox::up-arrow { image: url(%16); width: 14px; height: 14px; }\n"
               "QAbstractSpinBox::down-arrow { image: url(%15); width: 14px; height: 14px; }\n")
        .arg(inputs, focused, hex(onSurface), rgba(QColor(kInputBorder), 0.5), hex(primary), rgba(onSurface, 0.38),
             hex(layered(primary, Qt::white, 0.08)), hex(layered(primary, Qt::white, 0.12)), rgba(onSurface, 0.12))
        .arg(rgba(primary, 0.08), rgba(primary, 0.12), hex(role("onInverseSurface")), hex(role("inverseSurface")), disabled,
             chevrons().down, chevrons().up)
        .arg(hex(QColor(kDanger)), hex(QColor(kDanger).darker(110)))
        + busyButtonRules();
}

void AppTheme::apply(QApplication& app)
{
    Icons::ensureLoaded();
    // The proxy style goes in before the palette and the sheet, so both are applied on top of it.
    useInputIconSizes(app);
    // Covers fonts created elsewhere that ask for "Segoe UI" by name: where it is missing, Qt
    // tries these two in turn.
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"), {QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    QFont font(fontFamily());
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    // In pixels, like the lengths in the style sheets, so text and padding keep their proportions
    // whatever the screen's point size.
    font.setPixelSize(14);
    app.setFont(font);
    app.setPalette(palette());
    app.setStyleSheet(styleSheet());
}

namespace {

// An opaque colour is written as "#rrggbb"; any other needs the rgba form, since name() would lose
// its alpha. 0xB3111827 has alpha 179 of 255 and becomes rgba(17, 24, 39, …) with an opacity of
// about 0.70.
QString cssColour(QRgb c)
{
    const QColor colour = QColor::fromRgba(c);
    if (colour.alpha() == 255) return colour.name();
    return rgba(colour, colour.alphaF());
}

// A selector that matches `w` alone: its object name, or a property set for the purpose.
QString selectorOf(QWidget* w)
{
    // Accepts names that can follow "#" in a selector unquoted; a name with a space or a leading
    // digit, such as "2nd", falls through to the property.
    static const auto pattern = QRegularExpression(QStringLiteral("^[A-Za-z_][A-Za-z0-9_-]*$"));
    // The name becomes part of the sheet's text, so a widget has to get its object name before it
    // is styled: after a later rename the selector no longer matches.
    if (pattern.match(w->objectName()).hasMatch()) return QLatin1Char('#') + w->objectName();
    static quint64 next = 0;
    // The id is given once and then reused, so styling a widget again produces the same selector.
    if (!w->property("themeId").isValid()) w->setProperty("themeId", QString::number(++next));
    return QStringLiteral("*[themeId=\"%1\"]").arg(w->property("themeId").toString());
}

// No fill and no border are written out, which cancels those of the application's sheet. A zero
// radius or padding is left out instead, so a push button keeps the application's 8 px corners and
// 12 by 20 px padding. Box{8, 10, 12} gives "border: none; border-radius: 8px; padding: 10px
// 12px;" after the background.
QString boxRules(QRgb fill, const AppTheme::Box& box)
{
    QString out = QStringLiteral("background: %1;").arg(qAlpha(fill) ? cssColour(fill) : QStringLiteral("transparent"));
    out += qAlpha(box.border) ? QStringLiteral(" border: 1px solid %1;").arg(cssColour(box.border))
                              : QStringLiteral(" border: none;");
    if (box.radius) out += QStringLiteral(" border-radius: %1px;").arg(box.radius);
    // One non-zero side is enough to write both, so the other is then really set to 0.
    if (box.padV || box.padH) out += QStringLiteral(" padding: %1px %2px;").arg(box.padV).arg(box.padH);
    return out;
}

} // namespace

// The background is written out so that a fill from the application's sheet, such as a push
// button's, does not show behind the text.
void AppTheme::setTextColour(QWidget* w, QRgb colour)
{
    w->setStyleSheet(QStringLiteral("%1 { color: %2; background: transparent; }").arg(selectorOf(w), cssColour(colour)));
}

void AppTheme::setColours(QWidget* w, QRgb text, QRgb fill, const Box& box)
{
    w->setStyleSheet(QStringLiteral("%1 { color: %2; %3 }").arg(selectorOf(w), cssColour(text), boxRules(fill, box)));
}

// Expects an opaque fill, since name() drops the alpha. Hover and pressed lay 8 % and 12 % black
// over it: 0xFFDC2626 gives #CA2323 and #C22121. The busy rule asks for one condition more than
// the plain disabled rule, so it beats the lighter disabled fill.
void AppTheme::setFilledButton(QAbstractButton* b, QRgb fill, QRgb text)
{
    const QColor base = QColor::fromRgba(fill);
    const QString sel = selectorOf(b);
    b->setStyleSheet(QStringLiteral("%1 { background: %2; color: %3; border: none; border-radius: 8px; padding: 8px 16px; }"
                                    " %1:hover { background: %4; } %1:pressed { background: %5; }"
                                    " %1:disabled { background: %6; color: %3; }"
                                    " %1[busy=\"true\"]:disabled { background: %7; }")
                         .arg(sel, base.name(), cssColour(text), layered(base, Qt::black, 0.08).name(),
                              layered(base, Qt::black, 0.12).name(), base.lighter(150).name(), rgba(base, 0.75)));
}

// Sets nothing but the colour: padding, corners and the hover fill still come from the
// application's sheet.
void AppTheme::setButtonTextColour(QAbstractButton* b, QRgb colour)
{
    b->setStyleSheet(QStringLiteral("%1 { color: %2; }").arg(selectorOf(b), cssColour(colour)));
}

// Unlike boxRules, writes the padding even when it is zero, so 0, 0 removes what the application's
// sheet gives. A text size of 0 or less leaves the font alone.
void AppTheme::setPadding(QWidget* w, int padV, int padH, int fontPx)
{
    QString rules = QStringLiteral("padding: %1px %2px;").arg(padV).arg(padH);
    if (fontPx > 0) rules += QStringLiteral(" font-size: %1px;").arg(fontPx);
    w->setStyleSheet(QStringLiteral("%1 { %2 }").arg(selectorOf(w), rules));
}

void AppTheme::setFill(QWidget* w, QRgb fill, int radius, QRgb border)
{
    // A plain QWidget does not paint a style sheet background without this attribute.
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setStyleSheet(QStringLiteral("%1 { %2 }").arg(selectorOf(w), boxRules(fill, Box{radius, 0, 0, border})));
}

// ---- Shared widgets: input icons, scroll bars, busy buttons

namespace {

// The platform's style, with the icons inside text inputs at the input's own size: 24 px, or
// what setInputIconSize gave it (18 px in a dense field).
class InputIconStyle : public QProxyStyle {
public:
    // A line edit asks for PM_SmallIconSize when it lays out its action icons. Styles can be asked
    // without a widget, hence the null check before its class is tested.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // An input without icons keeps the platform's metric, so its height stays that of its text.
        if (metric == PM_SmallIconSize && widget && widget->inherits("QLineEdit")
            && (!widget->actions().isEmpty() || widget->property("inputIconPx").isValid())) {
            return AppTheme::inputIconSize(widget);
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

// Each rule needs both busy and disabled, so setting the property on an enabled button changes
// nothing. The second rule carries one more condition than the first, so a destructive button
// stays red.
QString AppTheme::busyButtonRules()
{
    // A busy button keeps its fill behind the white ring.
    const QColor primary(kSeed), danger(kDanger);
    return QStringLiteral("QPushButton[busy=\"true\"]:disabled { background-color: %1; }\n"
                          "QPushButton[destructive=\"true\"][busy=\"true\"]:disabled { background-color: %2; }\n")
        .arg(rgba(primary, 0.75), rgba(danger, 0.75));
}

// Holds rules for both directions, so one sheet serves either kind of bar. Zero-sized line buttons
// remove the arrows, and the 28 px minimum keeps the handle large enough to grab beside long
// content. The handle's own alpha is passed on: 0x2E, 46 of 255, is an opacity of about 0.18.
void AppTheme::setThinScrollBar(QWidget* bar, QRgb handle)
{
    bar->setStyleSheet(QStringLiteral(
                           "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
                           "QScrollBar:horizontal { background: transparent; height: 8px; margin: 1px 2px; }"
                           "QScrollBar::handle { background: %1; border-radius: 3px; }"
                           "QScrollBar::handle:vertical { min-height: 28px; }"
                           "QScrollBar::handle:horizontal { min-width: 28px; }"
                           "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
                           "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                           .arg(rgba(QColor::fromRgba(handle), QColor::fromRgba(handle).alphaF())));
}

// The property takes a decimal code point: 8226 is U+2022, the bullet.
void AppTheme::setBulletMask(QWidget* input)
{
    input->setStyleSheet(QStringLiteral("%1 { lineedit-password-character: 8226; }").arg(selectorOf(input)));
}

// Repeats the padding, corners, half-strength border and disabled text of the inputs in
// styleSheet(); a change there has to be made here too, or the two stop matching side by side.
void AppTheme::setInputBox(QAbstractButton* b)
{
    b->setStyleSheet(QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 8px;"
                                    " padding: 10px 12px; text-align: left; }"
                                    " %1:disabled { color: %5; }")
                         .arg(selectorOf(b), cssColour(kWhite), hex(role("onSurface")), rgba(QColor(kInputBorder), 0.5),
                              rgba(role("onSurface"), 0.38)));
}

void AppTheme::setInputIconSize(QWidget* input, int px)
{
    input->setProperty("inputIconPx", px);
    // Storing a dynamic property neither lays out nor repaints the widget, so both are requested
    // here for the style to be asked again.
    input->updateGeometry();
    input->update();
}

// Tests whether the property exists, not whether it is non-zero: kNoInputIconPx is 0 and must come
// back as 0, while an input without the property gets 24.
int AppTheme::inputIconSize(const QWidget* input)
{
    const QVariant px = input->property("inputIconPx");
    return px.isValid() ? px.toInt() : kInputIconPx;
}

// The flag lives on the application object, so a second apply() does not install the style again.
void AppTheme::useInputIconSizes(QApplication& app)
{
    if (app.property("inputIconStyle").toBool()) return;
    app.setProperty("inputIconStyle", true);
    app.setStyle(new InputIconStyle); // the application owns it
}

// ---- Message panels and column heads

void AppTheme::setCalendarLook(QCalendarWidget* calendar)
{
    calendar->setGridVisible(false);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    // Weekday names are drawn like the days, in the dark text colour (the day formats are merged
    // into the header row too).
    QTextCharFormat header;
    header.setForeground(QColor(kDarkText));
    header.setBackground(QColor(kWhite));
    calendar->setHeaderTextFormat(header);
    QTextCharFormat day;
    day.setForeground(QColor(kDarkText));
    // Replaces the calendar's default red for weekend days. Qt numbers the days from 1, Monday, to
    // 7, Sunday, so the loop covers the week.
    for (int d = Qt::Monday; d <= Qt::Sunday; ++d) calendar->setWeekdayTextFormat(Qt::DayOfWeek(d), day);
    QTextCharFormat today;
    today.setForeground(QColor(kSeed));
    today.setFontWeight(QFont::Bold);
    // A format for a date goes before the one for its weekday, so today stands out from the loop's
    // colour. The date is read once, at this call.
    calendar->setDateTextFormat(QDate::currentDate(), today);

    // These are the object names Qt gives the calendar's inner widgets. Each lookup is checked, so
    // a name that is not found skips that part of the look.
    if (auto* bar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
        bar->setAutoFillBackground(true);
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, QColor(kWhite));
        bar->setPalette(p);
    }
    const std::pair<const char*, const char*> arrows[] = {{"qt_calendar_prevmonth", "chevron_left"},
                                                          {"qt_calendar_nextmonth", "chevron_right"}};
    for (const auto& [name, glyph] : arrows)
        if (auto* b = calendar->findChild<QToolButton*>(QString::fromLatin1(name))) {
            b->setIcon(Icons::icon(QString::fromLatin1(glyph), QColor(kGreyText), 22));
            b->setIconSize(QSize(22, 22));
            b->setAutoRaise(true);
        }
    // White fills %1 twice over: as the background and as the text of the chosen day, which lies
    // on the seed colour in %4. The empty menu indicator hides the arrow beside the month name.
    calendar->setStyleSheet(
        QStringLiteral("#qt_calendar_navigationbar { background-color: %1; }\n"
                       "#qt_calendar_navigationbar QToolButton { color: %2; background: transparent; border: none;"
                       " border-radius: 8px; padding: 4px 6px; font-weight: 600; }\n"
                       "#qt_calendar_navigationbar QToolButton:hover { background-color: %3; }\n"
                       "#qt_calendar_navigationbar QToolButton::menu-indicator { image: none; width: 0; }\n"
                       "#qt_calendar_calendarview { background-color: %1; selection-background-color: %4;"
                       " selection-color: %1; outline: 0; }\n"
                       "#qt_calendar_calendarview:disabled { color: %5; }\n")
            .arg(hex(QColor(kWhite)), hex(QColor(kDarkText)), rgba(QColor(kSeed), 0.08), hex(QColor(kSeed)),
                 hex(QColor(kSwitchOffBorder))));
}

// The second rule is a descendant selector, so it reaches labels at any depth in the panel, where
// setFill leaves children alone. Both colours are written through hex() and so come out opaque.
void AppTheme::setTintedPanel(QWidget* w, const Tint& tint, int radius)
{
    w->setAttribute(Qt::WA_StyledBackground, true);
    const QString sel = selectorOf(w);
    w->setStyleSheet(QStringLiteral("%1 { background: %2; border: none; border-radius: %3px; }"
                                    " %1 QLabel { color: %4; background: transparent; }")
                         .arg(sel, hex(QColor::fromRgba(tint.fill)))
                         .arg(radius)
                         .arg(hex(QColor::fromRgba(tint.text))));
}

// Border and padding are zeroed explicitly, as a push button would otherwise keep the 12 by 20 px
// of the application's sheet.
void AppTheme::setPlainButton(QAbstractButton* b, QRgb colour)
{
    b->setStyleSheet(QStringLiteral("%1 { color: %2; background: transparent; border: none; padding: 0; }")
                         .arg(selectorOf(b), cssColour(colour)));
}

// ---- Edge lines, outlined buttons, see-through scrolling

void AppTheme::setEdgeLine(QWidget* w, QRgb fill, QRgb line, Qt::Edge edge)
{
    // Any edge other than top, left or right is taken as the bottom.
    const char* side = edge == Qt::TopEdge ? "top" : edge == Qt::LeftEdge ? "left" : edge == Qt::RightEdge ? "right" : "bottom";
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setStyleSheet(QStringLiteral("%1 { background: %2; border-%3: 1px solid %4; }")
                         .arg(selectorOf(w), qAlpha(fill) ? cssColour(fill) : QStringLiteral("transparent"), QLatin1String(side),
                              cssColour(line)));
}

// Needs a visible `box.border`: without one boxRules writes "border: none", and the disabled
// border colour has no line to act on.
void AppTheme::setBorderedButton(QAbstractButton* b, QRgb text, QRgb fill, QRgb hoverFill, const Box& box)
{
    const QString sel = selectorOf(b);
    b->setStyleSheet(QStringLiteral("%1 { color: %2; %3 } %1:hover { background: %4; }"
                                    " %1:disabled { color: %5; border-color: %6; }")
                         .arg(sel, cssColour(text), boxRules(fill, box), cssColour(hoverFill), cssColour(kGreyText),
                              cssColour(kInputBorder)));
}

// In a scroll area the viewport is the child and the contents the grandchild, which is what the
// two-step selector reaches; both would otherwise paint over what lies behind. The bare
// QScrollArea selector extends this to areas nested inside.
void AppTheme::setClearScrolling(QWidget* area)
{
    area->setStyleSheet(
        QStringLiteral("%1, QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"
                       " QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
                       " QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 24px; }"
                       " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(selectorOf(area), cssColour(kPanelScrollHandle)));
}
