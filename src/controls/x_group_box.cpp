#include "controls/x_group_box.h"

CXGroupBox::CXGroupBox(QWidget* parent) : QGroupBox(parent) {}

void CXGroupBox::MakeCaptionBold() {
    QFont f = font();
    f.setBold(true);
    setFont(f);
}

void CXGroupBox::SetCaptionColor(const QColor& color) {
    m_crText = color;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    repaint();
}
