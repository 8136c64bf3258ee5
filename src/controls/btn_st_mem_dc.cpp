#include "controls/btn_st_mem_dc.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>

CBtnSTMemDC::CBtnSTMemDC(QWidget* parent) : QPushButton(parent) {
    SetDefaultColors(false);
    // Hot tracking needs every move, not only those with a button held down.
    setMouseTracking(true);
    // Connected before anybody else can connect, so the button has done its part of a click
    // (check toggle, menu, link) by the time the owner's handler runs.
    connect(this, &QAbstractButton::clicked, this, &CBtnSTMemDC::HandleClicked);
}

CBtnSTMemDC::~CBtnSTMemDC() = default;

void CBtnSTMemDC::Repaint(bool bRepaint) {
    if (bRepaint) update();
}

void CBtnSTMemDC::SetFlat(bool bFlat, bool bRepaint) {
    m_bFlatStyle = bFlat;
    Repaint(bRepaint);
}

void CBtnSTMemDC::SetAlign(ImageLayout layout, bool bRepaint) {
    m_nImageLayout = layout;
    Repaint(bRepaint);
}

void CBtnSTMemDC::SetImageMargin(QPoint margin, bool bRepaint) {
    m_ptImageMargin = margin;
    Repaint(bRepaint);
}

void CBtnSTMemDC::SetPushShift(QPoint shift, bool bRepaint) {
    m_ptPushShift = shift;
    Repaint(bRepaint);
}

void CBtnSTMemDC::SetFlatEdges(bool bEdges, bool bRepaint) {
    m_bFlatEdges = bEdges;
    Repaint(bRepaint);
}

void CBtnSTMemDC::DrawFlatFocus(bool bDraw, bool bRepaint) {
    m_bFocusOnFlat = bDraw;
    Repaint(bRepaint);
}

void CBtnSTMemDC::DrawTransparent(bool bTransparent, bool bRepaint) {
    m_bTransparentFace = bTransparent;
    if (!bTransparent) m_pixParentCopy = QPixmap();
    Repaint(bRepaint);
}

void CBtnSTMemDC::SetGrayBitmapWhenDisabled(bool bGray, bool bRepaint) {
    m_bGrayBitmapWhenDisabled = bGray;
    Repaint(bRepaint);
}

void CBtnSTMemDC::SetColor(ColorIndex index, COLORREF color, bool bRepaint) {
    if (index < 0 || index >= CLR_COUNT) return;
    m_clr[index] = color;
    Repaint(bRepaint);
}

void CBtnSTMemDC::SetColor(ColorIndex index, const QColor& color, bool bRepaint) {
    SetColor(index, controls::toColorRef(color), bRepaint);
}

void CBtnSTMemDC::SetDefaultColors(bool bRepaint) {
    const COLORREF face = controls::toColorRef(palette().color(QPalette::Button));
    const COLORREF text = controls::toColorRef(palette().color(QPalette::ButtonText));
    m_clr = {face, text, face, text, face, text};
    Repaint(bRepaint);
}

void CBtnSTMemDC::SetCheckMode(bool bCheck) {
    m_bCheckMode = bCheck;
    setCheckable(bCheck);
    if (!bCheck) m_nChecked = 0;
    update();
}

void CBtnSTMemDC::SetCheck(int nCheck, bool bRepaint) {
    if (!m_bCheckMode) return;
    m_nChecked = (nCheck == Qt::Checked || nCheck == Qt::PartiallyChecked) ? 1 : 0;
    setChecked(m_nChecked != 0);
    Repaint(bRepaint);
}

void CBtnSTMemDC::SetMenu(QMenu* menu, QWidget* owner) {
    m_hPopupMenu.reset(menu);
    m_hMenuOwner = owner;
    if (menu && owner) menu->setParent(owner, menu->windowFlags());
    update();
}

void CBtnSTMemDC::SetMenuCallback(std::function<void(QMenu*, qintptr)> callback, qintptr value) {
    m_menuNotify.callback = std::move(callback);
    m_menuNotify.value = value;
}

void CBtnSTMemDC::SetURL(const QString& link) {
    std::string bytes = link.toStdString();
    // The link keeps the fixed room of its field; a cut must not split a UTF-8 sequence.
    constexpr std::size_t kMaxLink = 259;
    if (bytes.size() > kMaxLink) {
        std::size_t cut = kMaxLink;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
        bytes.resize(cut);
    }
    m_szLink = std::move(bytes);
}

void CBtnSTMemDC::SetBtnCursor(const std::optional<QCursor>& cursor) {
    m_hPointer = cursor;
    if (m_hPointer)
        setCursor(*m_hPointer);
    else
        unsetCursor();
}

void CBtnSTMemDC::SetTooltipText(const QString& text, bool bActivate) {
    m_tip.text = text;
    m_tip.active = bActivate;
    ApplyTooltip();
}

void CBtnSTMemDC::ActivateTooltip(bool bActivate) {
    m_tip.active = bActivate;
    ApplyTooltip();
}

void CBtnSTMemDC::ApplyTooltip() { setToolTip(m_tip.active ? m_tip.text : QString()); }

void CBtnSTMemDC::SetHot(bool hot) {
    if (m_bHot == hot) return;
    m_bHot = hot;
    update();
    emit hotChanged(hot);
}

void CBtnSTMemDC::TrackPointer(const QPointF& pos, Qt::MouseButtons buttons) {
    if (!m_bFlatStyle) return;
    // A press that started elsewhere and is dragged over the button does not light it up.
    if ((buttons & Qt::LeftButton) && !m_bHot) return;
    const bool over = rect().contains(pos.toPoint());
    if (over && (QApplication::activeWindow() != nullptr || m_bTrackAlways))
        SetHot(true);
    else if (!over)
        SetHot(false);
}

void CBtnSTMemDC::mouseMoveEvent(QMouseEvent* e) {
    QPushButton::mouseMoveEvent(e);
    TrackPointer(e->position(), e->buttons());
}

void CBtnSTMemDC::enterEvent(QEnterEvent* e) {
    QPushButton::enterEvent(e);
    TrackPointer(e->position(), QApplication::mouseButtons());
}

void CBtnSTMemDC::leaveEvent(QEvent* e) {
    QPushButton::leaveEvent(e);
    HandleMouseLeave();
}

void CBtnSTMemDC::HandleMouseLeave() {
    if (m_bFlatStyle) SetHot(false);
}

void CBtnSTMemDC::focusOutEvent(QFocusEvent* e) {
    QPushButton::focusOutEvent(e);
    HandleMouseLeave();
}

void CBtnSTMemDC::changeEvent(QEvent* e) {
    QPushButton::changeEvent(e);
    switch (e->type()) {
        case QEvent::EnabledChange:
            if (!isEnabled()) HandleMouseLeave();
            break;
        case QEvent::ActivationChange:
            if (!isActiveWindow()) HandleMouseLeave();
            break;
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
            OnSysColorChange();
            break;
        default:
            break;
    }
}

void CBtnSTMemDC::OnSysColorChange() {
    m_pixParentCopy = QPixmap();
    SetDefaultColors(true);
}

void CBtnSTMemDC::HandleClicked() {
    if (m_bCheckMode) {
        m_nChecked = isChecked() ? 1 : 0;
        update();
    } else if (m_hPopupMenu) {
        m_bMenuOpen = true;
        repaint();
        if (m_menuNotify.callback) m_menuNotify.callback(m_hPopupMenu.get(), m_menuNotify.value);
        // The chosen action triggers itself; that is how its owner learns the command.
        m_hPopupMenu->exec(mapToGlobal(QPoint(0, height())));
        m_bMenuOpen = false;
        repaint();
    } else if (!m_szLink.empty()) {
        QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(m_szLink)));
    }
}
