// The main window in its states, saved as PNG files for a person to look at, with a few checks
// of what must be visible in each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include "ui/tamberlo_dlg.h"

namespace {

QString screenshotPath(const QString& name) {
    const QString dir = qEnvironmentVariable("TAMBERLO_BUILD_DIR", QDir::currentPath()) +
                        QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

void save(QWidget& w, const QString& name) {
    EXPECT_TRUE(w.grab().save(screenshotPath(name))) << name.toStdString();
}

// Pixels of the button's left 22 columns that are mostly the given hue.
int iconPixels(QWidget& button, int hueMin, int hueMax) {
    const QImage img = button.grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < 22; ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.saturation() > 150 && c.hue() >= hueMin && c.hue() <= hueMax) ++n;
        }
    return n;
}

// Runs the body with the application in the given style, and puts the old one back.
class StyleScope {
  public:
    explicit StyleScope(const QString& name) : m_previous(QApplication::style()->name()) {
        QApplication::setStyle(QStyleFactory::create(name));
    }
    ~StyleScope() { QApplication::setStyle(QStyleFactory::create(m_previous)); }

  private:
    QString m_previous;
};

TEST(Screenshots, TheIconsAreInTheProgram) {
    for (int id : {128, 139, 140, 142, 143})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/%1.svg").arg(id))) << id;
}

TEST(Screenshots, MainWindowIdleRunningAndHot) {
    CTamberloDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    save(dlg, QStringLiteral("controls-idle.png"));
    // Each button carries its step icon: green on the unzip side, blue on the zip side.
    EXPECT_GT(iconPixels(dlg.m_btnSelectZip, 100, 140), 60);
    EXPECT_GT(iconPixels(dlg.m_btnUnzip, 100, 140), 60);
    for (CXPStyleButtonST* b : {&dlg.m_btnSelectFile, &dlg.m_btnSelectFolder, &dlg.m_btnZip})
        EXPECT_GT(iconPixels(*b, 200, 240), 60);

    QTest::mouseMove(&dlg.m_btnUnzip, dlg.m_btnUnzip.rect().center());
    EXPECT_TRUE(dlg.m_btnUnzip.IsHot());
    save(dlg, QStringLiteral("controls-hot.png"));
    QTest::mouseMove(&dlg, QPoint(2, dlg.height() - 2));
    EXPECT_FALSE(dlg.m_btnUnzip.IsHot());

    for (CXPStyleButtonST* b : dlg.fiveButtons()) b->setEnabled(false);
    save(dlg, QStringLiteral("controls-running.png"));
    // Disabled, the icons lose their colour.
    EXPECT_EQ(iconPixels(dlg.m_btnSelectZip, 0, 359), 0);
    for (CXPStyleButtonST* b : dlg.fiveButtons()) b->setEnabled(true);
}

TEST(Screenshots, MainWindowInTheClassicUnthemedStyle) {
    StyleScope classic(QStringLiteral("Windows"));
    CTamberloDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_FALSE(dlg.m_grpUnzip.IsThemed());
    save(dlg, QStringLiteral("controls-classic.png"));
    QTest::mouseMove(&dlg.m_btnSelectFile, dlg.m_btnSelectFile.rect().center());
    EXPECT_TRUE(dlg.m_btnSelectFile.IsHot());
    save(dlg, QStringLiteral("controls-classic-hot.png"));
    // Unthemed, a hot flat button shows the thin raised edge.
    const QImage img = dlg.m_btnSelectFile.grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 0), dlg.m_btnSelectFile.palette().color(QPalette::Light));
    QTest::mouseMove(&dlg, QPoint(2, dlg.height() - 2));
}

}  // namespace
