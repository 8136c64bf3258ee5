#pragma once

#include <QColor>
#include <QGroupBox>

// A framed area with a coloured caption.
class CXGroupBox : public QGroupBox {
public:
    explicit CXGroupBox(QWidget* parent = nullptr);
    void MakeCaptionBold();
    void SetCaptionColor(const QColor& color);
    QColor captionColor() const { return m_crText; }

private:
    QColor m_crText;
};
