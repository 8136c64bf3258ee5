#include "controls/theme_helper_st.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>

namespace {

QString styleName(const QStyle* style) {
    // A proxy answers with the name of the style that really draws.
    while (const auto* proxy = qobject_cast<const QProxyStyle*>(style)) {
        if (!proxy->baseStyle() || proxy->baseStyle() == style) break;
        style = proxy->baseStyle();
    }
    return style ? style->name() : QString();
}

}  // namespace

bool CThemeHelperST::IsAppThemed() const {
    if (!m_bStyleEngine) return false;
    return styleName(QApplication::style())
               .compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0;
}

bool CThemeHelperST::DrawThemedBackground(QPainter* pDC, const QWidget* pWnd, ThemeClass themeClass,
                                          int iPartId, int iStateId, const QRect& rect) const {
    if (!m_bStyleEngine || !pDC || iPartId != BP_PUSHBUTTON) return false;
    QStyle* style = pWnd ? pWnd->style() : QApplication::style();

    if (pWnd && pWnd->parentWidget()) {
        const QWidget* parent = pWnd->parentWidget();
        pDC->fillRect(rect, parent->palette().brush(parent->backgroundRole()));
    }

    QStyle::State state = QStyle::State_Enabled;
    switch (iStateId) {
        case PBS_HOT:
            state |= QStyle::State_MouseOver | QStyle::State_Raised;
            break;
        case PBS_PRESSED:
            state |= QStyle::State_Sunken;
            break;
        case PBS_DISABLED:
            state = QStyle::State_Raised;
            break;
        default:
            state |= QStyle::State_Raised;
            break;
    }

    if (themeClass == TOOLBAR) {
        QStyleOptionToolButton opt;
        if (pWnd) opt.initFrom(pWnd);
        opt.rect = rect;
        opt.state = state | QStyle::State_AutoRaise;
        if (iStateId == PBS_DEFAULTED) opt.state |= QStyle::State_On;
        opt.toolButtonStyle = Qt::ToolButtonTextBesideIcon;
        style->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, pDC, pWnd);
        return true;
    }

    QStyleOptionButton opt;
    if (pWnd) opt.initFrom(pWnd);
    opt.rect = rect;
    opt.state = state;
    opt.features =
        iStateId == PBS_DEFAULTED ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
    if (iStateId != PBS_DISABLED) opt.features |= QStyleOptionButton::AutoDefaultButton;
    style->drawControl(QStyle::CE_PushButtonBevel, &opt, pDC, pWnd);
    return true;
}
