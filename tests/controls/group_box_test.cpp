#include <gtest/gtest.h>

#include <QTest>

#include "controls/legible_color.h"
#include "controls/x_group_box.h"
#include "render_helpers.h"

using namespace ctest;

namespace {

const QColor kGreen{0, 153, 0};
// What the caption is drawn in on the test's window: the green, as much darker as that window
// needs for the text to stay readable.
const QColor kGreenDrawn = controls::legibleOn(kGreen, kWindow);

// A shown window with one group box of 240 x 100 at (0, 0), etched (the style's frame off).
struct GroupBench {
    QWidget host;
    CXGroupBox* box;

    explicit GroupBench(const QString& title, bool useTheme = false) {
        host.setPalette(distinctPalette());
        host.setFont(crispFont());
        host.resize(260, 120);
        box = new CXGroupBox(&host);
        box->setTitle(title);
        box->setGeometry(0, 0, 240, 100);
        box->EnableTheme(useTheme);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    QImage image() { return shot(*box); }
    int textWidth() const {
        return QFontMetrics(box->CaptionFont()).horizontalAdvance(box->title());
    }
};

TEST(GroupBox, EtchedFrameIsADarkOutlineWithAHighlightOnePixelRightAndDown) {
    GroupBench b(QStringLiteral("This is how to Unzip"));
    const QImage img = b.image();
    const int top = b.box->HalfCaption();
    ASSERT_GT(top, 0);
    const int right = 239, bottom = 99;
    // Dark outline one pixel short at the right and bottom; highlight just inside and outside.
    const std::pair<QPoint, QColor> expected[] = {
        {{0, top + 10}, kDark},      {{1, top + 10}, kLight},    {{right - 1, top + 10}, kDark},
        {{right, top + 10}, kLight}, {{120, bottom - 1}, kDark}, {{120, bottom}, kLight},
        {{200, top}, kDark},         {{200, top + 1}, kLight},   {{0, top}, kDark},
        {{2, top + 2}, kWindow},
    };
    for (const auto& [at, color] : expected)
        EXPECT_TRUE(same(img.pixel(at), color))
            << at.x() << "," << at.y() << " is " << std::hex << img.pixel(at);
}

TEST(GroupBox, CaptionSitsOnTheTopLineInAGapFromEightPixels) {
    GroupBench b(QStringLiteral("This is how to Unzip"));
    b.box->MakeCaptionBold();
    b.box->SetCaptionColor(kGreen);
    const QImage img = b.image();
    const int top = b.box->HalfCaption();
    const int gapEnd = 8 + b.textWidth() + 6;

    EXPECT_TRUE(same(img.pixel(7, top), kDark));
    for (int x = 8; x < gapEnd; ++x)
        EXPECT_FALSE(same(img.pixel(x, top), kDark)) << "line showing in the gap at " << x;
    EXPECT_TRUE(same(img.pixel(gapEnd, top), kDark));

    const QRect text = boundsOfColor(img, kGreenDrawn);
    ASSERT_FALSE(text.isNull());
    EXPECT_GE(text.left(), 11);
    EXPECT_LE(text.left(), 13) << "a glyph's side bearing at most";
    EXPECT_LE(text.right(), 11 + b.textWidth());
    EXPECT_NEAR(text.center().y(), top, 2) << "centred on the frame's top line";
}

TEST(GroupBox, MakingTheCaptionBoldWidensTheGapAtTheNextPaint) {
    GroupBench b(QStringLiteral("This is how to Zip"));
    const auto gapWidth = [&] {
        const QImage img = b.image();
        const int top = b.box->HalfCaption();
        int x = 8;
        while (x < img.width() && !same(img.pixel(x, top), kDark)) ++x;
        return x - 8;
    };
    const int plain = gapWidth();
    EXPECT_EQ(plain, b.textWidth() + 6);
    b.box->MakeCaptionBold();
    EXPECT_TRUE(b.box->CaptionFont().bold());
    const int bold = gapWidth();
    EXPECT_EQ(bold, b.textWidth() + 6);
    EXPECT_GT(bold, plain);
}

TEST(GroupBox, AnEmptyCaptionPutsTheTopLineAtTheTopWithASixPixelGap) {
    GroupBench b{QString()};
    const QImage img = b.image();
    EXPECT_EQ(b.box->HalfCaption(), 0);
    EXPECT_TRUE(same(img.pixel(7, 0), kDark));
    for (int x = 8; x < 14; ++x) EXPECT_TRUE(same(img.pixel(x, 0), kWindow)) << x;
    EXPECT_TRUE(same(img.pixel(14, 0), kDark));
}

TEST(GroupBox, DisabledCaptionTurnsGreyAndTheFrameKeepsTheShadowColour) {
    GroupBench b(QStringLiteral("Steps"));
    b.box->SetCaptionColor(kGreen);
    b.box->SetFrameColor(QColor(200, 0, 200));
    EXPECT_TRUE(same(b.image().pixel(0, 40), QColor(200, 0, 200)));
    b.box->setEnabled(false);
    const QImage img = b.image();
    EXPECT_EQ(countColor(img, kGreenDrawn), 0);
    EXPECT_GT(countColor(img, kGrayText), 0);
    EXPECT_TRUE(same(img.pixel(0, 40), kDark));
}

TEST(GroupBox, HeaderStyleIsALineUnderTheCaptionAlignedAsAsked) {
    GroupBench b(QStringLiteral("Header"));
    b.box->SetBoxStyle(CXGroupBox::STYLE_HEADER);
    b.box->SetCaptionColor(kGreen);
    QImage img = b.image();
    const int top = b.box->HalfCaption();
    EXPECT_TRUE(same(img.pixel(200, top), kDark));
    EXPECT_TRUE(same(img.pixel(200, top + 1), kLight));
    EXPECT_TRUE(same(img.pixel(0, 60), kWindow)) << "no sides";
    EXPECT_LE(boundsOfColor(img, kGreenDrawn).left(), 2) << "no margin";

    b.box->SetCaptionAlign(CXGroupBox::ALIGN_RIGHT);
    img = b.image();
    EXPECT_GE(boundsOfColor(img, kGreenDrawn).right(), 240 - 3 - 2);
}

TEST(GroupBox, AnIconGoesBeforeTheTextWithItsGap) {
    GroupBench b(QStringLiteral("Steps"));
    b.box->SetCaptionColor(kGreen);
    b.box->SetIcon(solidIcon(QColor(255, 0, 0)), 16);
    const QImage img = b.image();
    const QRect icon = boundsOfColor(img, QColor(255, 0, 0));
    EXPECT_EQ(icon, QRect(11, b.box->LastFrame().top() - 8, 16, 16));
    EXPECT_GE(boundsOfColor(img, kGreenDrawn).left(), 11 + 16 + 8);

    b.box->setEnabled(false);
    EXPECT_EQ(boundsOfColor(b.image(), QColor(85, 85, 85)), icon) << "grey of the average";
}

TEST(GroupBox, TheStylesFrameRunsThroughTheMiddleOfTheCaptionToo) {
    GroupBench b(QStringLiteral("This is how to Unzip"), true);
    ASSERT_TRUE(b.box->IsThemed());
    const QImage img = b.image();
    const int top = b.box->HalfCaption();
    // Above the line only the caption band's colour; on it, the style's frame.
    for (int y = 0; y < top; ++y) EXPECT_TRUE(same(img.pixel(200, y), kWindow)) << y;
    EXPECT_FALSE(same(img.pixel(200, top), kWindow));
}

}  // namespace
