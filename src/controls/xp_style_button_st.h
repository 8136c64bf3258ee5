#pragma once

#include <QIcon>
#include <QPushButton>

// Access to the style's native drawing, shared by the buttons of one window.
class CThemeHelperST {
public:
    bool IsAppThemed() const { return true; }
};

// A flat push button with a step icon.
class CXPStyleButtonST : public QPushButton {
public:
    explicit CXPStyleButtonST(QWidget* parent = nullptr);
    void AttachThemeHelper(CThemeHelperST* helper);
    // Returns 0 on success, 1 when an icon cannot be read. The button keeps the icons.
    int SetIcons(const QIcon& active, const QIcon& idle = QIcon());

private:
    CThemeHelperST* m_pTheme = nullptr;
};
