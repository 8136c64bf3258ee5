#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "controls/btn_st_mem_dc.h"
#include "controls/color_ref.h"
#include "controls/x_group_box.h"

using controls::makeColorRef;

namespace {

struct DimCase {
    controls::COLORREF in;
    double f;
    controls::COLORREF out;
};

TEST(IconRules, DimColorTakesTheFractionOffEveryChannelAndIgnoresFractionsOutOfRange) {
    const DimCase cases[] = {
        {makeColorRef(0, 153, 0), 0.15, makeColorRef(0, 130, 0)},    // 153 - 22.95
        {makeColorRef(0, 51, 153), 0.15, makeColorRef(0, 43, 130)},  // 51 - 7.65
        {makeColorRef(255, 255, 255), 0.15, makeColorRef(216, 216, 216)},
        {makeColorRef(101, 51, 3), 0.5, makeColorRef(50, 25, 1)},  // truncated, not rounded
        {makeColorRef(90, 80, 70), 1.0, makeColorRef(0, 0, 0)},
        {makeColorRef(90, 80, 70), 0.0, makeColorRef(90, 80, 70)},
        {makeColorRef(90, 80, 70), -0.2, makeColorRef(90, 80, 70)},
        {makeColorRef(90, 80, 70), 1.01, makeColorRef(90, 80, 70)},
    };
    for (const DimCase& c : cases)
        EXPECT_EQ(CBtnSTMemDC::DimColor(c.in, c.f), c.out) << std::hex << c.in << " by " << c.f;
}

// An icon whose 2 x 2 cells are black, green, blue and half-transparent orange.
QIcon fourColourIcon() {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(0, 0, 8, 8, QColor(0, 0, 0));
    p.fillRect(8, 0, 8, 8, QColor(0, 153, 0));
    p.fillRect(0, 8, 8, 8, QColor(0, 51, 153));
    p.fillRect(8, 8, 8, 8, QColor(255, 128, 0, 128));
    p.end();
    return QIcon(QPixmap::fromImage(img));
}

QColor cell(const QIcon& icon, int x, int y) {
    const QImage img =
        icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    return QColor::fromRgba(img.pixel(x, y));
}

TEST(IconRules, GreyCopyUsesTheLuminanceWeightsAndKeepsBlackAndAlpha) {
    const QIcon grey = CBtnSTMemDC::MakeGrayIcon(fourColourIcon());
    EXPECT_EQ(cell(grey, 2, 2), QColor(0, 0, 0));
    EXPECT_EQ(cell(grey, 10, 2), QColor(89, 89, 89));  // 0.587 * 153 = 89.8
    EXPECT_EQ(cell(grey, 2, 10), QColor(47, 47, 47));  // 29.9 + 17.4 = 47.4
    const QColor orange = cell(grey, 10, 10);
    EXPECT_NEAR(orange.alpha(), 128, 1);
    EXPECT_EQ(orange.red(), orange.green());
    EXPECT_EQ(orange.green(), orange.blue());
}

TEST(IconRules, DarkCopyDimsEveryColourByFifteenPercentAndKeepsBlack) {
    const QIcon dark = CBtnSTMemDC::MakeDarkIcon(fourColourIcon());
    EXPECT_EQ(cell(dark, 2, 2), QColor(0, 0, 0));
    EXPECT_EQ(cell(dark, 10, 2), QColor(0, 130, 0));
    EXPECT_EQ(cell(dark, 2, 10), QColor(0, 43, 130));
}

TEST(IconRules, CopiesOfNothingAreNothing) {
    EXPECT_TRUE(CBtnSTMemDC::MakeGrayIcon(QIcon()).isNull());
    EXPECT_TRUE(CBtnSTMemDC::MakeDarkIcon(QIcon()).isNull());
}

TEST(IconRules, CopiesOfAScalableIconStaySharpOnHighDpiScreens) {
    const QIcon step(QStringLiteral(":/icons/139.svg"));
    ASSERT_FALSE(step.isNull());
    const QPixmap twice = CBtnSTMemDC::MakeGrayIcon(step).pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(twice.size(), QSize(32, 32));
    EXPECT_EQ(twice.devicePixelRatio(), 2.0);
}

TEST(IconRules, GroupBoxGreyIsTheChannelAverageWithWhiteJustBelowWhite) {
    EXPECT_EQ(CXGroupBox::GreyPixel(qRgba(30, 60, 90, 255)), qRgba(60, 60, 60, 255));
    EXPECT_EQ(CXGroupBox::GreyPixel(qRgba(255, 255, 255, 255)), qRgba(254, 254, 254, 255));
    EXPECT_EQ(CXGroupBox::GreyPixel(qRgba(0, 153, 0, 40)), qRgba(51, 51, 51, 40));
    EXPECT_EQ(CXGroupBox::GreyPixel(qRgba(0, 0, 0, 0)), qRgba(0, 0, 0, 0));
}

}  // namespace
