#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <array>

namespace ui {

// One control of the main window, placed in dialog units: a quarter of the dialog font's
// average character width across, an eighth of its height down.
struct ControlTemplate {
    enum class Kind { Static, PushButton, GroupBox, ProgressBar };
    int id;  // 0 for the texts that nobody addresses
    Kind kind;
    const char* text;
    QRect du;
};

inline constexpr int kDialogId = 133;
inline constexpr QSize kDialogSizeDu{254, 299};
inline constexpr int kControlCount = 23;

// The controls in template order, which is also the tab order of the push buttons.
const std::array<ControlTemplate, kControlCount>& mainDialogTemplate();

// Dialog units to pixels for the given dialog font, rounded as the platform's own dialogs do.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    QRect toPixels(const QRect& du) const;
    QSize toPixels(const QSize& du) const;
    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }

private:
    int m_baseX;
    int m_baseY;
};

}  // namespace ui
