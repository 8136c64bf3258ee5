#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "platform/profile.h"
#include "ui/tamberlo_dlg.h"
#include "ui/window_placement.h"

namespace {

const QString kSection = QStringLiteral("Velmora");
const QString kEntry = QStringLiteral("WP");

class Placement : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Profile::setRegistryKey(QStringLiteral("Velmora"));
        platform::Profile::writeBinary(kSection, kEntry, QByteArray());
    }
};

TEST_F(Placement, RecordIsFortyFourLittleEndianBytesAndRoundTrips) {
    ui::WindowPlacement wp;
    wp.left = 10;
    wp.top = 20;
    wp.right = 310;
    wp.bottom = 420;
    const QByteArray bytes = wp.toBytes();
    ASSERT_EQ(bytes.size(), 44);
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("2c000000"));    // its own size first
    EXPECT_EQ(bytes.mid(8, 4), QByteArray::fromHex("01000000"));  // shown normal
    EXPECT_EQ(bytes.mid(28, 4), QByteArray::fromHex("0a000000"));
    const auto back = ui::WindowPlacement::fromBytes(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toBytes(), bytes);
}

TEST_F(Placement, WindowComesBackWhereItWasClosed) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint where = screen.topLeft() + QPoint(37, 41);
    {
        CTamberloDlg dlg;
        dlg.OnInitDialog();
        dlg.move(where);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.close();
    }
    const auto stored = platform::Profile::getBinary(kSection, kEntry);
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 44);

    CTamberloDlg again;
    again.OnInitDialog();
    EXPECT_EQ(again.frameGeometry().topLeft(), where);
}

TEST_F(Placement, ValuesOfAnotherSizeOrOffEveryScreenAreIgnored) {
    const QPoint platformsChoice = [] {
        CTamberloDlg fresh;
        fresh.OnInitDialog();
        return fresh.pos();
    }();

    ui::WindowPlacement offScreen;
    offScreen.left = -50000;
    offScreen.top = -50000;
    offScreen.right = -49000;
    offScreen.bottom = -49000;
    const QByteArray cases[] = {QByteArray(43, '\0'), offScreen.toBytes() + QByteArray(1, '\0'),
                                offScreen.toBytes(), QByteArray(44, '\xff')};
    for (const QByteArray& value : cases) {
        platform::Profile::writeBinary(kSection, kEntry, value);
        CTamberloDlg dlg;
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.pos(), platformsChoice) << value.toHex().toStdString();
    }
}

}  // namespace
