/*
 * Checks the colour arithmetic, the application theme and the icon font. The colour tests compare
 * conversions, solved colours and scheme roles with reference numbers, using tolerances where
 * 8-bit rounding gets in the way. The theme tests apply the theme to the running application, then
 * render widgets off screen and read single pixels, or polish them and read their palette. The
 * icon tests map names to code points and count drawn pixels to make sure that glyphs really
 * appear. The widget and font tests need a QApplication to exist already.
 */
#include "core/hct/hct.h"
#include "core/hct/scheme.h"
#include "core/icons.h"
#include "core/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace hct;

namespace {

TEST(Hct, Cam16OfReferenceColours)
{
    struct Case {
        Argb argb;
        double hue, chroma, j;
    };
    // Published CAM16 values under the standard viewing conditions.
    const Case cases[] = {
        {0xffff0000, 27.408, 113.357, 46.445},
        {0xff00ff00, 142.139, 108.410, 79.331},
        {0xff0000ff, 282.788, 87.230, 25.465},
        {0xffffffff, 209.492, 2.869, 100.0},
        {0xff000000, 0.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        const Cam16 cam = Cam16::fromArgb(c.argb);
        EXPECT_NEAR(cam.hue, c.hue, 0.001) << std::hex << c.argb;
        EXPECT_NEAR(cam.chroma, c.chroma, 0.001) << std::hex << c.argb;
        EXPECT_NEAR(cam.j, c.j, 0.001) << std::hex << c.argb;
    }
    // No 8-bit grey need fall exactly on tone 50, hence the half-tone tolerance; white and black,
    // the two ends of the scale, are exact.
    EXPECT_NEAR(lstarFromArgb(0xff777777), 50.0, 0.5);
    EXPECT_EQ(argbFromLstar(100), 0xffffffffu);
    EXPECT_EQ(argbFromLstar(0), 0xff000000u);
}

TEST(Hct, InGamutColoursRoundTripAndTheSeedKeepsItsHue)
{
    // The comparison is exact: hue, chroma and tone read from a colour in the sRGB gamut must
    // solve back to the same 8-bit channels, for near-greys such as 0xfff8f9fa as well as for full
    // primaries.
    for (Argb argb : {0xff4f46e5u, 0xff0000ffu, 0xffff0000u, 0xff059669u, 0xfff8f9fau, 0xff1e1b4bu}) {
        const Hct h = Hct::fromArgb(argb);
        EXPECT_EQ(Hct::from(h.hue(), h.chroma(), h.tone()).toArgb(), argb) << std::hex << argb;
    }
    const Hct seed = Hct::fromArgb(AppTheme::kSeed);
    EXPECT_NEAR(seed.hue(), 287.07, 0.01); // indigo: a little past pure blue (282.8) toward violet
    EXPECT_NEAR(seed.chroma(), 73.29, 0.01);
    EXPECT_NEAR(seed.tone(), 40.73, 0.01);

    // Tone 40 of the primary palette comes back with tone 40 and the seed's hue.
    const TonalSpot scheme(AppTheme::kSeed);
    const Hct primary40 = Hct::fromArgb(scheme.primary.tone(40));
    EXPECT_NEAR(primary40.tone(), 40.0, 0.5);
    EXPECT_NEAR(primary40.hue(), seed.hue(), 2.0);
    // The scheme gives its primary palette a chroma of about 36, not the seed's 73.29, so this
    // colour shares the seed's hue without being the seed.
    EXPECT_NEAR(primary40.chroma(), 36.0, 1.0);
    EXPECT_EQ(Hct::from(primary40.hue(), primary40.chroma(), primary40.tone()).toArgb(), scheme.primary.tone(40));
}

TEST(Hct, SolverKeepsHueAndToneAndCutsChromaOnlyAtTheGamutEdge)
{
    // A colour lies on the surface of the sRGB cube when at least one channel is 0 or 255. For
    // 0xff0000ef the first shift already yields 0, so it counts as on the edge; 0xff555992 has the
    // channels 85, 89 and 146 and does not.
    auto onEdge = [](Argb c) {
        for (int shift : {16, 8, 0}) {
            const int v = int((c >> shift) & 0xff);
            if (v == 0 || v == 255) return true;
        }
        return false;
    };
    // Covers 12 hues, 11 chromas and 7 tones, 924 requests in all, many of them asking for more
    // chroma than sRGB can show.
    for (int hue = 15; hue < 360; hue += 30) {
        for (int chroma = 0; chroma <= 100; chroma += 10) {
            for (int tone = 20; tone <= 80; tone += 10) {
                const Hct c = Hct::from(hue, chroma, tone);
                // At chroma 0 the result is a grey, whose hue is only rounding noise, so hue is
                // checked for coloured requests alone.
                if (chroma > 0) {
                    EXPECT_NEAR(c.hue(), hue, 4.0) << hue << "/" << chroma << "/" << tone;
                }
                EXPECT_LT(c.chroma(), chroma + 2.5);
                // Losing more than 2.5 of the requested chroma is accepted only when the result
                // sits on the gamut surface, where no more was to be had. Hue and tone must hold
                // even then.
                if (c.chroma() < chroma - 2.5) {
                    EXPECT_TRUE(onEdge(c.toArgb())) << hue << "/" << chroma << "/" << tone;
                }
                EXPECT_NEAR(c.tone(), tone, 0.5);
            }
        }
    }
}

TEST(Hct, TonalPaletteAndTonalSpotRolesOfPureBlue)
{
    const TonalPalette blue = TonalPalette::fromArgb(0xff0000ff);
    // At tones 100 and 0 no chroma fits into the gamut, so the ends are plain white and black
    // whatever the hue.
    const std::pair<int, Argb> tones[] = {{100, 0xffffffff}, {95, 0xfff1efff}, {90, 0xffe0e0ff}, {80, 0xffbec2ff},
                                          {70, 0xff9da3ff},  {60, 0xff7c84ff}, {50, 0xff5a64ff}, {40, 0xff343dff},
                                          {30, 0xff0000ef},  {20, 0xff0001ac}, {10, 0xff00006e}, {0, 0xff000000}};
    for (const auto& [tone, argb] : tones) EXPECT_EQ(blue.tone(tone), argb) << tone;

    // The palette above keeps the full chroma of pure blue and has 0xff343dff at tone 40; the
    // scheme mutes its primary palette, so the primary role comes out as the greyer 0xff555992.
    const auto roles = lightRoles(TonalSpot(0xff0000ff));
    EXPECT_EQ(roles.at("primary"), 0xff555992u);
    EXPECT_EQ(roles.at("primaryContainer"), 0xffe0e0ffu);
    EXPECT_EQ(roles.at("onPrimaryContainer"), 0xff11144bu);
    EXPECT_EQ(roles.at("surface"), 0xfffbf8ffu);
    EXPECT_EQ(roles.at("onSurface"), 0xff1b1b21u);
    EXPECT_EQ(roles.at("onSecondary"), 0xffffffffu);
    EXPECT_EQ(roles.at("onError"), 0xffffffffu);
    // The error palette is fixed: the baseline error colours whatever the seed.
    EXPECT_EQ(roles.at("error"), 0xffba1a1au);
    EXPECT_EQ(roles.at("errorContainer"), 0xffffdad6u);
    EXPECT_EQ(roles.at("onErrorContainer"), 0xff410002u);
}

TEST(Hct, StandardTonesMeetTheSchemesContrastMinimums)
{
    // At standard contrast the fixed tones must already satisfy the pairs' minimum ratios.
    struct Pair {
        const char* fore;
        const char* back;
        double minimum;
    };
    // Text and outlines that sit on surfaces are paired with surfaceDim, the darkest light surface
    // and so the hardest background for dark colours. Each name must exist among the roles, since
    // at() throws for an unknown one.
    const Pair pairs[] = {{"onPrimary", "primary", 4.5},           {"onPrimaryContainer", "primaryContainer", 4.5},
                          {"onSecondary", "secondary", 4.5},       {"onTertiary", "tertiary", 4.5},
                          {"onError", "error", 4.5},               {"onSurface", "surfaceDim", 4.5},
                          {"onSurfaceVariant", "surfaceDim", 3.0}, {"primary", "surfaceDim", 3.0},
                          {"outline", "surfaceDim", 1.5},          {"onInverseSurface", "inverseSurface", 4.5}};
    const auto roles = lightRoles(TonalSpot(AppTheme::kSeed));
    for (const auto& p : pairs) {
        // The tones are measured from the final 8-bit colours rather than taken from the scheme's
        // nominal tones, so rounding counts towards the ratio.
        const double ratio = contrastRatioOfTones(lstarFromArgb(roles.at(p.fore)), lstarFromArgb(roles.at(p.back)));
        EXPECT_GE(ratio, p.minimum) << p.fore << " on " << p.back;
    }
}

class Theme : public ::testing::Test {
protected:
    // Runs before each test of the fixture and dereferences qApp, so the application object has to
    // be created before the tests start.
    void SetUp() override { AppTheme::apply(*qApp); }
};

// Renders the widget without showing it and returns one pixel. The coordinates are those of the
// image, which match the widget's own at a device pixel ratio of 1.
QColor pixel(QWidget& w, int x, int y)
{
    const QImage img = w.grab().toImage();
    return img.pixelColor(x, y);
}

TEST_F(Theme, AppliesPaletteFontAndFixedColours)
{
    EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor(0xF8, 0xF9, 0xFA));
    EXPECT_EQ(qApp->palette().color(QPalette::Highlight), QColor(0x4F, 0x46, 0xE5));
    EXPECT_EQ(AppTheme::seedTone("primary"), QColor::fromRgb(lightRoles(TonalSpot(AppTheme::kSeed)).at("primary")));
    EXPECT_FALSE(AppTheme::seedTone("noSuchRole").isValid());

    // Without "Segoe UI" the fallback is Inter, with real medium and semibold faces.
    const QString family = QFontInfo(qApp->font()).family();
    // The family depends on the fonts of the machine: with Segoe UI absent and Inter present it
    // must be Inter; otherwise Segoe UI or DejaVu Sans is accepted.
    if (!QFontDatabase::hasFamily("Segoe UI") && QFontDatabase::hasFamily("Inter")) {
        EXPECT_EQ(family, "Inter");
        const QStringList styles = QFontDatabase::styles("Inter");
        EXPECT_TRUE(styles.contains("Medium")) << styles.join(", ").toStdString();
        // The semibold face is accepted under either spelling of its style name.
        EXPECT_TRUE(styles.contains("Semi Bold") || styles.contains("SemiBold")) << styles.join(", ").toStdString();
    } else {
        EXPECT_TRUE(family == "Segoe UI" || family == "DejaVu Sans") << family.toStdString();
    }

    QPushButton primary("Save");
    primary.resize(120, 44);
    EXPECT_EQ(pixel(primary, 60, 22), QColor(0x4F, 0x46, 0xE5));
    QPushButton text("Cancel");
    text.setFlat(true);
    text.resize(120, 44);
    const QImage img = text.grab().toImage();
    // Antialiasing blends the rims of letters with the background, so the scan looks for at least
    // one fully covered pixel of the exact text colour instead of testing a fixed position.
    bool sawPrimaryText = false;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(x, y) == QColor(0x4F, 0x46, 0xE5)) sawPrimaryText = true;
    EXPECT_TRUE(sawPrimaryText);
    EXPECT_NE(pixel(text, 2, 22), QColor(0x4F, 0x46, 0xE5)); // no fill

    QLineEdit input;
    input.resize(200, 44);
    EXPECT_EQ(pixel(input, 100, 22), QColor(Qt::white));
    const QString css = AppTheme::styleSheet();
    EXPECT_TRUE(css.contains("padding: 10px 12px"));
    EXPECT_TRUE(css.contains("padding: 12px 20px"));
    EXPECT_TRUE(css.contains("border-radius: 8px"));
    EXPECT_TRUE(css.contains("1px solid #4F46E5"));
}

// A look set on one widget stays on it: a child of the same kind keeps the application's look.
TEST_F(Theme, WidgetLooksApplyToTheWidgetAlone)
{
    QLabel outer;
    outer.setObjectName("outer");
    outer.resize(160, 40);
    auto* inner = new QLabel(&outer); // no object name: matched by a property instead
    inner->setGeometry(100, 0, 60, 40);
    AppTheme::setFill(&outer, AppTheme::kDangerFill, 0);
    AppTheme::setColours(inner, AppTheme::kSuccess, AppTheme::kSuccessFill, AppTheme::Box{0, 2, 4});
    EXPECT_EQ(pixel(outer, 20, 20), QColor(AppTheme::kDangerFill));
    // The inner label spans x from 100 to 159, so x = 130 shows its own fill, while x = 20 above
    // shows the outer one.
    EXPECT_EQ(pixel(outer, 130, 20), QColor(AppTheme::kSuccessFill));

    auto* plain = new QLabel(inner);
    plain->setGeometry(0, 0, 10, 10);
    // Style sheet colours reach the palette when the widget is polished, which otherwise happens
    // no earlier than its first showing; without this call the check would read an unstyled
    // palette.
    plain->ensurePolished();
    EXPECT_NE(plain->palette().color(QPalette::WindowText), QColor(AppTheme::kSuccess));

    QPushButton danger("Delete");
    danger.resize(120, 44);
    AppTheme::setFilledButton(&danger, AppTheme::kDanger);
    // Row 4 lies above the caption in a button 44 pixels high, so the pixel shows the fill and not
    // a letter.
    EXPECT_EQ(pixel(danger, 60, 4), QColor(AppTheme::kDanger));
    danger.setEnabled(false);
    // Names are compared because QColor holds 16 bits per channel: lighter() can land between two
    // 8-bit steps, which the rendered pixel cannot reproduce. As #rrggbb both are rounded alike.
    EXPECT_EQ(pixel(danger, 60, 4).name(), QColor(AppTheme::kDanger).lighter(150).name());
}

// A tinted panel colours the labels inside it, at any depth; a plain button drops the flat padding.
TEST_F(Theme, TintedPanelsColourTheirLabelsAndPlainButtonsHaveNoPadding)
{
    QWidget panel;
    panel.setObjectName("notice");
    panel.resize(200, 60);
    // This box makes the title a grandchild of the panel. It covers only 120 by 30 pixels, so the
    // point (160, 45) tested below shows the panel's own fill.
    auto* box = new QWidget(&panel);
    box->setGeometry(0, 0, 120, 30);
    auto* title = new QLabel("Saved", box);
    AppTheme::setTintedPanel(&panel, AppTheme::Badge::danger, 12);
    EXPECT_EQ(pixel(panel, 160, 45), QColor(AppTheme::kDangerFill));
    title->ensurePolished();
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(AppTheme::kDanger));

    QPushButton flat("Bookings"), plain("Bookings");
    flat.setFlat(true);
    plain.setFlat(true);
    AppTheme::setPlainButton(&plain, AppTheme::kGreyText);
    plain.ensurePolished();
    EXPECT_EQ(plain.palette().color(QPalette::ButtonText), QColor(AppTheme::kGreyText));
    // Both buttons have the same caption and font, so the difference in width is the padding
    // alone: 2 times 12 is 24.
    EXPECT_EQ(flat.sizeHint().width() - plain.sizeHint().width(), 24); // 12 px each side
}

TEST(Icons, NamesMapToTheFontsCodepoints)
{
    ASSERT_TRUE(Icons::ensureLoaded());
    EXPECT_EQ(Icons::family(), "Material Icons");
    const std::pair<const char*, char16_t> names[] = {
        {"dashboard", 0xe871},  {"tune", 0xe429},          {"medical_services", 0xf109}, {"support_agent", 0xf0e2},
        {"admin_panel_settings", 0xef3d}, {"calendar_month", 0xebcc}, {"people", 0xe7fb}, {"local_shipping", 0xe558},
        {"headset_mic", 0xe311}, {"science", 0xea4b},      {"local_hospital", 0xe548},  {"flight", 0xe539},
        {"bar_chart", 0xe26b},  {"account_balance_wallet", 0xe850}, {"settings", 0xe8b8}, {"logout", 0xe9ba},
        {"email", 0xe0be},      {"lock", 0xe897},          {"visibility", 0xe8f4},      {"visibility_off", 0xe8f5},
        {"search", 0xe8b6},     {"refresh", 0xe5d5},       {"add", 0xe145},             {"edit", 0xe3c9},
        {"check", 0xe5ca},      {"close", 0xe5cd}};
    for (const auto& [name, code] : names) EXPECT_EQ(Icons::glyph(name), QString(QChar(code))) << name;
    // An unknown name comes back unchanged, so it would be drawn as text rather than vanish.
    EXPECT_EQ(Icons::glyph("no_such_icon"), "no_such_icon");
}

// Draws the text in black on a fresh white image of fixed size, so that two results can be
// compared pixel by pixel.
QImage drawn(const QString& text)
{
    QImage img(48, 48, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::black);
    p.setFont(Icons::font(40));
    p.drawText(img.rect(), Qt::AlignCenter, text);
    return img;
}

TEST(Icons, GlyphsDrawAndLigaturesDrawTheSameGlyph)
{
    ASSERT_TRUE(Icons::ensureLoaded());
    const QImage byCode = drawn(Icons::glyph("dashboard"));
    int dark = 0;
    for (int x = 0; x < 48; ++x)
        for (int y = 0; y < 48; ++y) dark += qGray(byCode.pixel(x, y)) < 128;
    EXPECT_GT(dark, 200); // a filled dashboard shape
    // The icon font carries ligatures: the plain word drawn in it must become the same single
    // glyph as its code point, pixel for pixel.
    EXPECT_EQ(drawn("dashboard"), byCode);

    const QIcon icon = Icons::icon("logout", Qt::red, 18);
    const QImage pix = icon.pixmap(18, 18).toImage();
    int red = 0;
    // The background of the pixmap is transparent, so an alpha above one half marks a pixel that
    // the glyph covers.
    for (int x = 0; x < pix.width(); ++x)
        for (int y = 0; y < pix.height(); ++y) red += pix.pixelColor(x, y).alpha() > 128;
    EXPECT_GT(red, 20);

    // The label is created without a parent, so the caller owns it and has to delete it.
    std::unique_ptr<QLabel> label(Icons::label("search", Qt::blue, 24));
    EXPECT_EQ(label->text(), Icons::glyph("search"));
    EXPECT_EQ(label->size(), QSize(24, 24));
}

} // namespace
