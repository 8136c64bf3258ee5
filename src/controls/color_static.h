#pragma once

#include <QColor>
#include <QLabel>

// A static text whose text colour the program chooses.
class CColorStatic : public QLabel {
public:
    explicit CColorStatic(QWidget* parent = nullptr);
    // Stores the colour and repaints at once.
    void SetTextColor(const QColor& color);
    QColor textColor() const { return m_crText; }

private:
    QColor m_crText{0, 0, 0};
};
