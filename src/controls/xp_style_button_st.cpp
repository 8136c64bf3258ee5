#include "controls/xp_style_button_st.h"

CXPStyleButtonST::CXPStyleButtonST(QWidget* parent) : QPushButton(parent) {}

void CXPStyleButtonST::AttachThemeHelper(CThemeHelperST* helper) { m_pTheme = helper; }

int CXPStyleButtonST::SetIcons(const QIcon& active, const QIcon& /*idle*/) {
    if (active.isNull()) return 1;
    setIcon(active);
    return 0;
}
