#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QEnterEvent>
#include <QIconEngine>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "controls/btn_st_mem_dc.h"
#include "controls/xp_style_button_st.h"
#include "render_helpers.h"

using namespace ctest;

namespace {

const QColor kIconRed{255, 0, 0};

// A shown window holding one button of 140 x 30 at (10, 10), in the distinct palette.
template <class Button>
struct ButtonBench {
    QWidget host;
    Button* button;

    ButtonBench() {
        host.setPalette(distinctPalette());
        host.setFont(crispFont());
        host.resize(200, 60);
        button = new Button(&host);
        button->setGeometry(10, 10, 140, 30);
        // Out of the focus chain unless a test gives it the focus: focus changes the look.
        button->setFocusPolicy(Qt::NoFocus);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    QImage image() { return shot(*button); }
    // The caption's pixels: the text colour, right of the icon.
    QRect captionBounds(const QColor& c = kText) {
        return boundsOfColor(image(), c, QRect(20, 0, 120, 30));
    }
    void enter() {
        const QPointF at(20, 15);
        QEnterEvent e(at, button->mapTo(&host, at), button->mapToGlobal(at));
        QApplication::sendEvent(button, &e);
    }
};

struct ImageRectCase {
    const char* name;
    CBtnSTMemDC::ImageLayout layout;
    bool caption;
    bool pressed;
    bool checkMode;
    QRect image;
    QRect captionLeft;
};

TEST(OwnerDrawnButton, ImageRectangleForEveryLayout) {
    // Item 100 x 40, image 16 x 16, margins (3, 3), push shift (1, 1).
    const ImageRectCase cases[] = {
        {"left", CBtnSTMemDC::ST_ALIGN_HORIZ, true, false, false, {3, 12, 16, 16}, {19, 0, 81, 40}},
        {"left pressed",
         CBtnSTMemDC::ST_ALIGN_HORIZ,
         true,
         true,
         false,
         {4, 13, 16, 16},
         {19, 0, 81, 40}},
        {"left pressed, check mode",
         CBtnSTMemDC::ST_ALIGN_HORIZ,
         true,
         true,
         true,
         {3, 12, 16, 16},
         {19, 0, 81, 40}},
        {"left, no caption",
         CBtnSTMemDC::ST_ALIGN_HORIZ,
         false,
         false,
         false,
         {42, 12, 16, 16},
         {0, 0, 100, 40}},
        {"above",
         CBtnSTMemDC::ST_ALIGN_VERT,
         true,
         false,
         false,
         {42, 3, 16, 16},
         {0, 16, 100, 24}},
        {"above, no caption",
         CBtnSTMemDC::ST_ALIGN_VERT,
         false,
         false,
         false,
         {42, 12, 16, 16},
         {0, 0, 100, 40}},
        {"right",
         CBtnSTMemDC::ST_ALIGN_HORIZ_RIGHT,
         true,
         false,
         false,
         {81, 12, 16, 16},
         {3, 0, 78, 40}},
        {"right pressed",
         CBtnSTMemDC::ST_ALIGN_HORIZ_RIGHT,
         true,
         true,
         false,
         {82, 13, 16, 16},
         {3, 0, 78, 40}},
        {"right, no caption",
         CBtnSTMemDC::ST_ALIGN_HORIZ_RIGHT,
         false,
         false,
         false,
         {42, 12, 16, 16},
         {0, 0, 100, 40}},
    };
    for (const ImageRectCase& c : cases) {
        CBtnSTMemDC button;
        button.resize(100, 40);
        button.SetAlign(c.layout);
        button.SetCheckMode(c.checkMode);
        QRect caption = button.rect();
        EXPECT_EQ(button.ComputeImageRect(c.caption, button.rect(), &caption, c.pressed, 16, 16),
                  c.image)
            << c.name;
        EXPECT_EQ(caption, c.captionLeft) << c.name;
    }
}

TEST(OwnerDrawnButton, ShowsItsIconThreePixelsInAndTheCaptionCentredInTheRest) {
    ButtonBench<CBtnSTMemDC> b;
    b.button->setText(QStringLiteral("Unzip"));
    ASSERT_EQ(b.button->SetIcons(solidIcon(kIconRed)), 0u);
    const QImage img = b.image();
    EXPECT_EQ(boundsOfColor(img, kIconRed), QRect(3, 7, 16, 16));
    const QRect text = b.captionBounds();
    ASSERT_FALSE(text.isNull());
    EXPECT_NEAR(text.center().x(), 19 + 121 / 2, 2);
    EXPECT_NEAR(text.center().y(), 15, 2);
    // Flat and idle: the face is plain, without any edge.
    EXPECT_TRUE(same(img.pixel(0, 0), kFace));
    EXPECT_TRUE(same(img.pixel(139, 29), kFace));
}

TEST(OwnerDrawnButton, WithoutACaptionTheIconIsCentredBothWays) {
    ButtonBench<CBtnSTMemDC> b;
    b.button->SetIcons(solidIcon(kIconRed));
    EXPECT_EQ(boundsOfColor(b.image(), kIconRed), QRect(62, 7, 16, 16));
}

TEST(OwnerDrawnButton, PressingMovesIconAndCaptionOnePixelRightAndDownAndReleasingBack) {
    ButtonBench<CBtnSTMemDC> b;
    b.button->setText(QStringLiteral("Select a file"));
    b.button->SetIcons(solidIcon(kIconRed));
    const QRect icon = boundsOfColor(b.image(), kIconRed);
    const QRect text = b.captionBounds();

    QTest::mousePress(b.button, Qt::LeftButton, {}, QPoint(70, 15));
    const QImage pressed = b.image();
    EXPECT_EQ(boundsOfColor(pressed, kIconRed), icon.translated(1, 1));
    EXPECT_EQ(b.captionBounds(), text.translated(1, 1));
    // The flat button's thin sunken edge.
    EXPECT_TRUE(same(pressed.pixel(0, 0), kDark));
    EXPECT_TRUE(same(pressed.pixel(139, 29), kLight));

    QTest::mouseRelease(b.button, Qt::LeftButton, {}, QPoint(70, 15));
    EXPECT_EQ(boundsOfColor(b.image(), kIconRed), icon);
    EXPECT_EQ(b.captionBounds(), text);
}

TEST(OwnerDrawnButton, DisabledShowsTheGreyIconAndEmbossedCaption) {
    ButtonBench<CBtnSTMemDC> b;
    b.button->setText(QStringLiteral("Zip"));
    b.button->SetIcons(solidIcon(kIconRed));
    b.button->setEnabled(false);
    const QImage img = b.image();

    EXPECT_EQ(boundsOfColor(img, kIconRed), QRect());
    EXPECT_EQ(boundsOfColor(img, QColor(76, 76, 76)), QRect(3, 7, 16, 16));  // 0.299 * 255

    const QRect captionArea(20, 0, 120, 30);
    EXPECT_EQ(countColor(img, kText, captionArea), 0);
    const QRect dark = boundsOfColor(img, kDark, captionArea);
    const QRect light = boundsOfColor(img, kLight, captionArea);
    ASSERT_FALSE(dark.isNull());
    ASSERT_FALSE(light.isNull());
    EXPECT_EQ(light, dark.translated(1, 1));
    // Every highlight pixel is the copy of a shadow-coloured one above and left of it, and
    // every shadow-coloured pixel casts its highlight or is covered by another.
    for (int y = captionArea.top() + 1; y <= captionArea.bottom(); ++y)
        for (int x = captionArea.left() + 1; x <= captionArea.right(); ++x) {
            if (same(img.pixel(x, y), kLight)) {
                EXPECT_TRUE(same(img.pixel(x - 1, y - 1), kDark)) << x << "," << y;
            }
            if (same(img.pixel(x - 1, y - 1), kDark)) {
                EXPECT_TRUE(same(img.pixel(x, y), kLight) || same(img.pixel(x, y), kDark))
                    << x << "," << y;
            }
        }
}

struct EdgePixel {
    QPoint at;
    QColor color;
};

TEST(OwnerDrawnButton, ANonFlatButtonHasTheClassicRaisedEdge) {
    ButtonBench<CBtnSTMemDC> b;
    b.button->SetFlat(false);
    const QImage img = b.image();
    const EdgePixel expected[] = {
        {{0, 0}, kLight},     {{0, 15}, kLight},    {{70, 0}, kLight},   {{1, 1}, kMidlight},
        {{1, 15}, kMidlight}, {{70, 1}, kMidlight}, {{139, 0}, kShadow}, {{139, 15}, kShadow},
        {{70, 29}, kShadow},  {{0, 29}, kShadow},   {{138, 1}, kDark},   {{138, 15}, kDark},
        {{70, 28}, kDark},    {{1, 28}, kDark},     {{2, 2}, kFace},     {{137, 27}, kFace},
    };
    for (const EdgePixel& e : expected)
        EXPECT_TRUE(same(img.pixel(e.at), e.color))
            << e.at.x() << "," << e.at.y() << " is " << std::hex << img.pixel(e.at);

    QTest::mousePress(b.button, Qt::LeftButton, {}, QPoint(70, 15));
    const QImage pressed = b.image();
    EXPECT_TRUE(same(pressed.pixel(0, 0), kDark));
    EXPECT_TRUE(same(pressed.pixel(139, 29), kDark));
    EXPECT_TRUE(same(pressed.pixel(1, 1), kFace));
    QTest::mouseRelease(b.button, Qt::LeftButton, {}, QPoint(70, 15));
}

TEST(OwnerDrawnButton, ANonFlatDefaultButtonGetsABlackFrameAndStaysSelfDrawn) {
    ButtonBench<CBtnSTMemDC> b;
    b.button->SetFlat(false);
    b.button->setDefault(true);
    EXPECT_TRUE(b.button->IsDefaultButton());
    const QImage img = b.image();
    EXPECT_TRUE(same(img.pixel(0, 0), Qt::black));
    EXPECT_TRUE(same(img.pixel(139, 29), Qt::black));
    EXPECT_TRUE(same(img.pixel(1, 1), kLight)) << "the raised edge moves one pixel in";
}

TEST(OwnerDrawnButton, TheFocusMarkIsInsetByThreeAndOnAFlatButtonOnlyWhenAsked) {
    ButtonBench<CBtnSTMemDC> b;
    b.button->setFocusPolicy(Qt::StrongFocus);
    // From the keyboard: styles show focus cues only once the keyboard has been used.
    b.host.activateWindow();
    QTest::keyClick(&b.host, Qt::Key_Tab);
    ASSERT_TRUE(b.button->hasFocus());
    const QRect ring(3, 3, 134, 24);
    const auto marked = [&] {
        const QImage img = b.image();
        int n = 0;
        for (int x = ring.left(); x <= ring.right(); ++x)
            n += !same(img.pixel(x, ring.top()), kFace) + !same(img.pixel(x, ring.bottom()), kFace);
        return n;
    };
    EXPECT_EQ(marked(), 0) << "a flat button shows no focus mark";
    b.button->DrawFlatFocus(true);
    EXPECT_GT(marked(), ring.width() / 3);
    const QImage img = b.image();
    EXPECT_TRUE(same(img.pixel(2, 2), kFace)) << "nothing outside the mark";
}

TEST(OwnerDrawnButton, ATransparentFaceShowsWhatTheParentPaintsBehindIt) {
    ButtonBench<CBtnSTMemDC> b;
    b.host.setAutoFillBackground(true);
    b.button->DrawTransparent(true);
    const QImage img = b.image();
    EXPECT_TRUE(same(img.pixel(5, 5), kWindow));
    EXPECT_TRUE(same(img.pixel(135, 25), kWindow));
}

TEST(OwnerDrawnButton, LightsUpOnceWhenThePointerComesAndOnceMoreWhenItGoes) {
    ButtonBench<CBtnSTMemDC> b;
    b.button->setText(QStringLiteral("Unzip"));
    QSignalSpy spy(b.button, &CBtnSTMemDC::hotChanged);
    QTest::mouseMove(&b.host, QPoint(180, 50));
    EXPECT_FALSE(b.button->IsHot());

    QTest::mouseMove(b.button, QPoint(40, 15));
    QTest::mouseMove(b.button, QPoint(60, 16));
    EXPECT_TRUE(b.button->IsHot());
    QImage img = b.image();
    EXPECT_TRUE(same(img.pixel(0, 0), kLight));
    EXPECT_TRUE(same(img.pixel(139, 29), kDark));

    QTest::mouseMove(&b.host, QPoint(180, 50));
    EXPECT_FALSE(b.button->IsHot());
    img = b.image();
    EXPECT_TRUE(same(img.pixel(0, 0), kFace));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(spy.at(1).at(0).toBool());
}

TEST(OwnerDrawnButton, EnteringEventsAndLosingTheFocusDriveTheHotState) {
    ButtonBench<CBtnSTMemDC> b;
    b.enter();
    EXPECT_TRUE(b.button->IsHot());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b.button, &leave);
    EXPECT_FALSE(b.button->IsHot());

    b.enter();
    b.button->setEnabled(false);
    EXPECT_FALSE(b.button->IsHot()) << "disabling ends the hot state";

    b.button->setEnabled(true);
    b.button->SetFlat(false);
    b.enter();
    EXPECT_FALSE(b.button->IsHot()) << "only flat buttons track the pointer";
}

TEST(OwnerDrawnButton, AnIdleIconIsShownAtRestAndTheActiveOneWhileHot) {
    ButtonBench<CBtnSTMemDC> b;
    b.button->setText(QStringLiteral("Zip"));
    ASSERT_EQ(b.button->SetIcons(solidIcon(kIconRed), CBtnSTMemDC::ICON_MAKE_DARK), 0u);
    EXPECT_EQ(boundsOfColor(b.image(), QColor(216, 0, 0)), QRect(3, 7, 16, 16));
    b.enter();
    EXPECT_EQ(boundsOfColor(b.image(), kIconRed), QRect(3, 7, 16, 16));
}

// An icon that exists but cannot say at what size it can be shown.
class SizelessEngine : public QIconEngine {
  public:
    void paint(QPainter*, const QRect&, QIcon::Mode, QIcon::State) override {}
    QSize actualSize(const QSize&, QIcon::Mode, QIcon::State) override { return QSize(); }
    QIconEngine* clone() const override { return new SizelessEngine; }
    bool isNull() override { return false; }
};

TEST(OwnerDrawnButton, AnIconWithoutASizeLeavesTheButtonWithoutImages) {
    ButtonBench<CBtnSTMemDC> b;
    b.button->SetIcons(solidIcon(kIconRed));
    EXPECT_EQ(b.button->SetIcons(QIcon(new SizelessEngine)), 1u);
    EXPECT_EQ(boundsOfColor(b.image(), kIconRed), QRect());

    b.button->SetIcons(solidIcon(kIconRed));
    EXPECT_EQ(b.button->SetIcons(solidIcon(kIconRed), QIcon(new SizelessEngine)), 1u);
    EXPECT_EQ(boundsOfColor(b.image(), kIconRed), QRect()) << "the active icon goes as well";

    EXPECT_EQ(b.button->SetIcons(QIcon()), 0u) << "no icon is not a failure";
}

TEST(OwnerDrawnButton, AMaskedBitmapShowsThroughItsMaskAndEmbossesWhenDisabled) {
    ButtonBench<CBtnSTMemDC> b;
    QPixmap picture(12, 12);
    picture.fill(Qt::magenta);
    {
        QPainter p(&picture);
        p.fillRect(3, 3, 6, 6, Qt::black);
    }
    ASSERT_EQ(b.button->SetBitmaps(picture, Qt::magenta), 0u);
    QImage img = b.image();
    const QRect ink = boundsOfColor(img, Qt::black);
    EXPECT_EQ(ink, QRect(64 + 3, 9 + 3, 6, 6));
    EXPECT_EQ(countColor(img, Qt::magenta), 0);

    b.button->setEnabled(false);
    img = b.image();
    EXPECT_EQ(countColor(img, Qt::black), 0);
    EXPECT_EQ(boundsOfColor(img, kDark), ink);
    EXPECT_EQ(boundsOfColor(img, kLight), ink.translated(1, 1));

    b.button->SetGrayBitmapWhenDisabled(false);
    EXPECT_EQ(boundsOfColor(b.image(), Qt::black), ink);
}

TEST(OwnerDrawnButton, CheckModeTogglesOnClickAndShowsCheckedAsPressedWithoutShifting) {
    ButtonBench<CBtnSTMemDC> b;
    b.button->SetIcons(solidIcon(kIconRed));
    b.button->SetCheck(1);
    EXPECT_EQ(b.button->GetCheck(), 0) << "not a check box yet";

    b.button->SetCheckMode(true);
    const QRect icon = boundsOfColor(b.image(), kIconRed);
    QTest::mouseClick(b.button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b.button->GetCheck(), 1);
    QTest::mouseMove(&b.host, QPoint(180, 50));
    const QImage checked = b.image();
    EXPECT_TRUE(same(checked.pixel(0, 0), kDark));
    EXPECT_EQ(boundsOfColor(checked, kIconRed), icon);

    QTest::mouseClick(b.button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b.button->GetCheck(), 0);
    b.button->SetCheck(Qt::PartiallyChecked);
    EXPECT_EQ(b.button->GetCheck(), 1);
    b.button->SetCheck(7);
    EXPECT_EQ(b.button->GetCheck(), 0);
}

// Records the paint operations as they are called.
class RecordingButton : public CBtnSTMemDC {
  public:
    using CBtnSTMemDC::CBtnSTMemDC;
    std::vector<std::string> calls;

  protected:
    quint32 PaintFace(QPainter* p, QRect* r) override {
        calls.push_back("face");
        return CBtnSTMemDC::PaintFace(p, r);
    }
    quint32 PaintEdge(QPainter* p, QRect* r) override {
        calls.push_back("edge");
        return CBtnSTMemDC::PaintEdge(p, r);
    }
    void PaintIconImage(QPainter* p, bool c, const QRect& i, QRect* r, bool pr, bool d) override {
        calls.push_back("icon");
        CBtnSTMemDC::PaintIconImage(p, c, i, r, pr, d);
    }
    void PaintBitmapImage(QPainter* p, bool c, const QRect& i, QRect* r, bool pr, bool d) override {
        calls.push_back("bitmap");
        CBtnSTMemDC::PaintBitmapImage(p, c, i, r, pr, d);
    }
    void PaintCaption(QPainter* p, const QString& t, const QRect& i, QRect* r, bool pr,
                      bool d) override {
        calls.push_back("caption");
        CBtnSTMemDC::PaintCaption(p, t, i, r, pr, d);
    }
};

TEST(OwnerDrawnButton, PaintsFaceEdgeImagesAndCaptionInThisOrder) {
    using Calls = std::vector<std::string>;
    ButtonBench<RecordingButton> b;
    b.button->setText(QStringLiteral("Go"));
    b.button->calls.clear();
    b.button->grab();
    EXPECT_EQ(b.button->calls, (Calls{"face", "edge", "caption"}));

    QPixmap bitmap(8, 8);
    bitmap.fill(Qt::black);
    b.button->SetBitmaps(bitmap, QColor());
    b.button->calls.clear();
    b.button->grab();
    EXPECT_EQ(b.button->calls, (Calls{"face", "edge", "bitmap", "caption"}));

    b.button->SetIcons(solidIcon(kIconRed));
    b.button->setText(QString());
    b.button->calls.clear();
    b.button->grab();
    EXPECT_EQ(b.button->calls, (Calls{"face", "edge", "icon"}));

    b.button->DrawTransparent(true);
    b.button->calls.clear();
    b.button->grab();
    EXPECT_EQ(b.button->calls, (Calls{"edge", "icon"})) << "a transparent face is not painted";
}

class LinkCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

TEST(OwnerDrawnButton, AClickOpensTheLinkAndTheOwnerStillSeesTheClick) {
    LinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("tamberlo-test"), &catcher, "open");
    ButtonBench<CBtnSTMemDC> b;
    b.button->SetURL(QStringLiteral("tamberlo-test://manual/page"));
    int clicks = 0;
    QObject::connect(b.button, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(b.button, Qt::LeftButton, {}, QPoint(5, 5));
    QDesktopServices::unsetUrlHandler(QStringLiteral("tamberlo-test"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("tamberlo-test://manual/page")));
    EXPECT_EQ(clicks, 1);
}

TEST(OwnerDrawnButton, CursorAndTooltipFollowTheirSettings) {
    ButtonBench<CBtnSTMemDC> b;
    b.button->SetBtnCursor(QCursor(Qt::PointingHandCursor));
    EXPECT_EQ(b.button->cursor().shape(), Qt::PointingHandCursor);
    b.button->SetBtnCursor(std::nullopt);
    EXPECT_FALSE(b.button->testAttribute(Qt::WA_SetCursor));

    b.button->SetTooltipText(QStringLiteral("Pick an archive"), false);
    EXPECT_TRUE(b.button->toolTip().isEmpty());
    b.button->ActivateTooltip();
    EXPECT_EQ(b.button->toolTip(), QStringLiteral("Pick an archive"));
}

struct ThemeCase {
    const char* name;
    bool isDefault, hot, pressed, disabled;
    int state;
};

TEST(ThemedButton, FaceStateFollowsTheRulesWithTheLaterRuleWinning) {
    const ThemeCase cases[] = {
        {"normal", false, false, false, false, CThemeHelperST::PBS_NORMAL},
        {"default", true, false, false, false, CThemeHelperST::PBS_DEFAULTED},
        {"default and hot", true, true, false, false, CThemeHelperST::PBS_HOT},
        {"hot and pressed", true, true, true, false, CThemeHelperST::PBS_PRESSED},
        {"pressed", false, false, true, false, CThemeHelperST::PBS_PRESSED},
        {"all of them, disabled", true, true, true, true, CThemeHelperST::PBS_DISABLED},
    };
    CThemeHelperST helper;
    ASSERT_TRUE(helper.IsAppThemed()) << "the suites run in a native style";
    for (const ThemeCase& c : cases) {
        ButtonBench<CXPStyleButtonST> b;
        b.button->AttachThemeHelper(&helper);
        b.button->setDefault(c.isDefault);
        if (c.hot) b.enter();
        b.button->setDown(c.pressed);
        b.button->setEnabled(!c.disabled);
        b.button->grab();
        EXPECT_EQ(b.button->ThemeState(), c.state) << c.name;
    }
}

TEST(ThemedButton, ThemedFacesHaveNoEdgeOfTheirOwnAndUnthemedOnesGetTheFlatEdge) {
    CThemeHelperST themed;
    CThemeHelperST plain(false);
    ButtonBench<CXPStyleButtonST> a;
    ButtonBench<CXPStyleButtonST> b;
    a.button->AttachThemeHelper(&themed);
    b.button->AttachThemeHelper(&plain);
    a.enter();
    b.enter();
    const QImage themedHot = a.image();
    const QImage plainHot = b.image();
    EXPECT_TRUE(same(plainHot.pixel(0, 0), kLight));
    EXPECT_TRUE(same(plainHot.pixel(139, 29), kDark));
    EXPECT_TRUE(same(plainHot.pixel(70, 15), kFace));
    EXPECT_FALSE(same(themedHot.pixel(0, 1), kLight));
    EXPECT_NE(themedHot, plainHot);

    // Without any helper the button is unthemed as well.
    ButtonBench<CXPStyleButtonST> c;
    c.button->AttachThemeHelper(nullptr);
    c.enter();
    EXPECT_EQ(c.image(), plainHot);
}

}  // namespace

#include "button_test.moc"
