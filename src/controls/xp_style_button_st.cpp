#include "controls/xp_style_button_st.h"

CXPStyleButtonST::CXPStyleButtonST(QWidget* parent) : CBtnSTMemDC(parent) {
    // Themed, the style's face carries its own edge; the flat edges come back only when
    // AttachThemeHelper finds no theme.
    SetFlatEdgesQuiet(false);
}

CXPStyleButtonST::~CXPStyleButtonST() = default;

void CXPStyleButtonST::AttachThemeHelper(CThemeHelperST* pHelper) {
    m_pThemeHelper = pHelper;
    if (!IsThemed()) SetFlatEdgesQuiet(true);
    update();
}

void CXPStyleButtonST::UseToolbarTheme(bool bToolbar, bool bRepaint) {
    m_bToolbarTheme = bToolbar;
    if (bRepaint) update();
}

int CXPStyleButtonST::ThemeState() const {
    int state = CThemeHelperST::PBS_NORMAL;
    if (isDefault() && (!m_bToolbarTheme || FlatEdges())) state = CThemeHelperST::PBS_DEFAULTED;
    if (IsHot()) state = CThemeHelperST::PBS_HOT;
    if (PaintPressed()) state = CThemeHelperST::PBS_PRESSED;
    if (!isEnabled()) state = CThemeHelperST::PBS_DISABLED;
    return state;
}

quint32 CXPStyleButtonST::PaintFace(QPainter* pDC, QRect* pRect) {
    if (!IsThemed()) return CBtnSTMemDC::PaintFace(pDC, pRect);
    const auto themeClass = m_bToolbarTheme ? CThemeHelperST::TOOLBAR : CThemeHelperST::BUTTON;
    if (!m_pThemeHelper->DrawThemedBackground(pDC, this, themeClass, CThemeHelperST::BP_PUSHBUTTON,
                                              ThemeState(), *pRect))
        return CBtnSTMemDC::PaintFace(pDC, pRect);
    return 0;
}

quint32 CXPStyleButtonST::PaintEdge(QPainter* pDC, QRect* pRect) {
    if (IsThemed()) return 0;
    return CBtnSTMemDC::PaintEdge(pDC, pRect);
}
