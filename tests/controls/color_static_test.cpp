#include "controls/color_static.h"

#include <gtest/gtest.h>

#include <QTest>

#include "controls/legible_color.h"
#include "render_helpers.h"

using namespace ctest;

namespace {

TEST(ColorStatic, StartsBlackAndShowsEachChosenColourAtOnce) {
    QWidget host;
    host.setPalette(distinctPalette());
    host.setFont(crispFont());
    auto* line = new CColorStatic(&host);
    line->setText(QStringLiteral("No file or folder has been selected !"));
    line->setGeometry(0, 0, 300, 20);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(line->textColor(), QColor(0, 0, 0));

    struct Case {
        controls::COLORREF ref;
        QColor shown;
    };
    const Case cases[] = {{0x0000D7, QColor(215, 0, 0)},
                          {0x009900, QColor(0, 153, 0)},
                          {0x993300, QColor(0, 51, 153)}};
    for (const Case& c : cases) {
        line->SetTextColor(c.ref);
        EXPECT_EQ(line->textColor(), c.shown);
        const QImage img = shot(*line);
        // Drawn in the chosen colour, or in the nearest shade of it that the background needs.
        EXPECT_GT(countColor(img, controls::legibleOn(c.shown, line->backColor())), 20)
            << std::hex << c.ref;
        EXPECT_EQ(countColor(img, kText), 0);
        EXPECT_TRUE(same(img.pixel(299, 19), line->backColor()));
    }
}

TEST(ColorStatic, KeepsItsColourWhenTheStyleOrPaletteChanges) {
    CColorStatic line;
    line.SetTextColor(QColor(0, 51, 153));
    line.setPalette(distinctPalette());
    EXPECT_EQ(line.palette().color(QPalette::WindowText), QColor(0, 51, 153));
}

}  // namespace
