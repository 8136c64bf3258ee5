// The icons are compiled into the controls library; a static link must still bring them in.
#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>

#include "ui/tamberlo_dlg.h"

namespace {

TEST(Icons, TheProgramAndStepIconsAreInTheExecutable) {
    for (int id : {128, 139, 140, 142, 143})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/%1.svg").arg(id))) << id;
}

TEST(Icons, TheWindowCarriesTheProgramIconAtEverySize) {
    CTamberloDlg dlg;
    dlg.OnInitDialog();
    ASSERT_FALSE(dlg.windowIcon().isNull());
    for (int size : {16, 32, 48, 64, 128}) {
        const QImage img = dlg.windowIcon().pixmap(QSize(size, size)).toImage();
        EXPECT_EQ(img.size(), QSize(size, size));
        EXPECT_GT(qAlpha(img.pixel(size / 2, size / 2)), 0) << size;
    }
}

}  // namespace
