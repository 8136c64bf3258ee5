// The window's three colours, measured on what is drawn: every caption and selection text
// stands out from the window behind it by at least 4.5:1, on light and on dark windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QTest>
#include <memory>
#include <ostream>

#include "controls/legible_color.h"
#include "ui/tamberlo_dlg.h"

namespace {

using controls::contrastRatio;

QPalette themed(const QColor& window, const QColor& text) {
    QPalette pal = QApplication::palette();
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
        pal.setColor(role, window);
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(role, text);
    pal.setColor(QPalette::Light, window.lighter(150));
    pal.setColor(QPalette::Dark, window.lighter(250));
    return pal;
}

struct Theme {
    const char* name;
    QColor window;  // invalid: the platform's own light palette
    QColor text;
};
void PrintTo(const Theme& t, std::ostream* os) { *os << t.name; }

// The most distinct pixel from the background in the area: the colour of the glyphs' cores.
QColor strongestInk(const QImage& image, const QRect& area, const QColor& background) {
    QColor best = background;
    double bestRatio = 1.0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double ratio = contrastRatio(c, background);
            if (ratio > bestRatio) {
                bestRatio = ratio;
                best = c;
            }
        }
    return best;
}

class Legibility : public ::testing::TestWithParam<Theme> {
  protected:
    void SetUp() override {
        m_saved = QApplication::palette();
        if (GetParam().window.isValid())
            QApplication::setPalette(themed(GetParam().window, GetParam().text));
        m_dlg = std::make_unique<CTamberloDlg>();
        m_dlg->OnInitDialog();
        m_dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
        m_back = m_dlg->palette().color(QPalette::Window);
    }
    void TearDown() override {
        m_dlg.reset();
        QApplication::setPalette(m_saved);
    }

    // The drawn colour of a group box's caption text.
    QColor captionInk(CXGroupBox& box) {
        const QImage image = box.grab().toImage();
        const int width = QFontMetrics(box.CaptionFont()).horizontalAdvance(box.title());
        // Only the gap in the top line, where nothing but the caption is drawn.
        return strongestInk(image, QRect(9, 0, width + 4, 2 * box.HalfCaption()), m_back);
    }
    QColor lineInk() {
        const QImage image = m_dlg->m_lblSelection.grab().toImage();
        return strongestInk(image, image.rect(), m_dlg->m_lblSelection.backColor());
    }

    QPalette m_saved;
    std::unique_ptr<CTamberloDlg> m_dlg;
    QColor m_back;
};

TEST_P(Legibility, EveryColouredTextStandsOutFromTheWindowByFourAndAHalf) {
    struct Drawn {
        const char* what;
        QColor ink;
    };
    std::vector<Drawn> drawn{{"unzip caption", captionInk(m_dlg->m_grpUnzip)},
                             {"zip caption", captionInk(m_dlg->m_grpZip)},
                             {"nothing selected", lineInk()}};
    m_dlg->ShowSelection("/home/u/photos.zip", kUnzipColor);
    drawn.push_back({"archive selected", lineInk()});
    m_dlg->ShowSelection("/home/u/holiday pictures", kZipColor);
    drawn.push_back({"folder selected", lineInk()});

    for (const Drawn& d : drawn) {
        EXPECT_GE(contrastRatio(d.ink, m_back), controls::kMinTextContrast)
            << d.what << " drawn in " << d.ink.name().toStdString() << " on "
            << m_back.name().toStdString();
    }

    if (std::string(GetParam().name) == "very dark") {
        const QString dir = qEnvironmentVariable("TAMBERLO_BUILD_DIR", QDir::currentPath()) +
                            QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        m_dlg->ShowSelection("/home/u/photos.zip", kUnzipColor);
        EXPECT_TRUE(m_dlg->grab().save(dir + QStringLiteral("/main_dark.png")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Themes, Legibility,
    ::testing::Values(Theme{"light", QColor(), QColor()},
                      Theme{"white", QColor(255, 255, 255), QColor(0, 0, 0)},
                      Theme{"dark grey", QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xee)},
                      Theme{"very dark", QColor(0x1e, 0x1e, 0x1e), QColor(0xdd, 0xdd, 0xdd)}),
    [](const auto& testInfo) {
        std::string n = testInfo.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST(LegibilityOnLight, BlueAndRedAreDrawnAsChosenAndGreenOnlyAsMuchDarkerAsItMust) {
    CTamberloDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QColor back = dlg.palette().color(QPalette::Window);
    ASSERT_GT(controls::relativeLuminance(back), 0.5) << "the platform's palette is light";

    auto ink = [&back](QWidget& w, const QRect& area) {
        return strongestInk(w.grab().toImage(), area, back);
    };
    const QRect captionArea(9, 0, 200, 2 * dlg.m_grpZip.HalfCaption());
    EXPECT_EQ(ink(dlg.m_grpZip, captionArea), kZipColor);
    EXPECT_EQ(ink(dlg.m_lblSelection, dlg.m_lblSelection.rect()), kNothingColor);

    // The spec's green is too light for this window: only its shade changes, by the least step
    // that reaches 4.5:1.
    const QColor green = ink(dlg.m_grpUnzip, captionArea);
    EXPECT_EQ(green.red(), 0);
    EXPECT_EQ(green.blue(), 0);
    EXPECT_LT(green.green(), kUnzipColor.green());
    EXPECT_GE(contrastRatio(green, back), 4.5);
    EXPECT_LT(contrastRatio(QColor(0, green.green() + 1, 0), back), 4.5);
    dlg.ShowSelection("/home/u/photos.zip", kUnzipColor);
    EXPECT_EQ(ink(dlg.m_lblSelection, dlg.m_lblSelection.rect()), green);
}

TEST(LegibleOn, KeepsWhatIsLegibleAndMovesTheRestTowardTheFarEndOnly) {
    // Legible already: unchanged.
    EXPECT_EQ(controls::legibleOn(QColor(0, 51, 153), Qt::white), QColor(0, 51, 153));
    // On black the blue turns into a lighter tint of itself: every channel moves toward 255 by
    // the same share, so the hue stays.
    const QColor tint = controls::legibleOn(QColor(0, 51, 153), Qt::black);
    EXPECT_GE(contrastRatio(tint, Qt::black), 4.5);
    const double share = tint.red() / 255.0;
    EXPECT_NEAR((tint.green() - 51) / 204.0, share, 0.01);
    EXPECT_NEAR((tint.blue() - 153) / 102.0, share, 0.01);
    // Ratios as the guidelines give them.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
}

}  // namespace
