#include "controls/x_group_box.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <algorithm>

#include "controls/icon_tint.h"
#include "controls/legible_color.h"
#include "controls/paint_util.h"
#include "controls/theme_helper_st.h"

using controls::toColorRef;
using controls::toQColor;

namespace {

QStyleOptionFrame groupFrameOption(const QWidget* w, const QRect& rect) {
    QStyleOptionFrame opt;
    opt.initFrom(w);
    // The themed frame looks the same whether or not the control is enabled.
    opt.state |= QStyle::State_Enabled;
    opt.rect = rect;
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    return opt;
}

// How far below the top of its rectangle a style draws the group-box frame's top line (some
// leave room there for a title of their own). Found by drawing it once off screen.
int styleFrameTopShift(QStyle* style, const QWidget* w) {
    static const QStyle* s_style = nullptr;
    static int s_fontHeight = -1;
    static int s_shift = 0;
    const int fontHeight = w->fontMetrics().height();
    if (style == s_style && fontHeight == s_fontHeight) return s_shift;

    QImage probe(96, 160, QImage::Format_ARGB32_Premultiplied);
    probe.fill(Qt::transparent);
    {
        QPainter p(&probe);
        const QStyleOptionFrame opt = groupFrameOption(w, probe.rect());
        style->drawPrimitive(QStyle::PE_FrameGroupBox, &opt, &p, nullptr);
    }
    int shift = 0;
    for (int y = 0; y < probe.height(); ++y) {
        if (qAlpha(probe.pixel(probe.width() / 2, y)) != 0) {
            shift = y;
            break;
        }
    }
    s_style = style;
    s_fontHeight = fontHeight;
    s_shift = shift;
    return shift;
}

}  // namespace

CXGroupBox::CXGroupBox(QWidget* parent)
    : QGroupBox(parent),
      m_crText(toColorRef(palette().color(QPalette::ButtonText))),
      // The dialog's own background, which the caption band must match.
      m_crBack(toColorRef(palette().color(QPalette::Window))) {
    PreSubclassWindow();
}

CXGroupBox::~CXGroupBox() = default;

void CXGroupBox::PreSubclassWindow() {
    DetectTheme();
    if (m_bThemed) {
        QStyleOptionGroupBox opt;
        opt.initFrom(this);
        const QRgb hint =
            static_cast<QRgb>(style()->styleHint(QStyle::SH_GroupBox_TextLabelColor, &opt, this));
        m_crText = qAlpha(hint) != 0 ? toColorRef(QColor::fromRgba(hint))
                                     : toColorRef(palette().color(QPalette::Highlight));
    } else {
        m_crText = toColorRef(palette().color(QPalette::ButtonText));
    }
    m_font = font();
}

void CXGroupBox::DetectTheme() { m_bThemed = CThemeHelperST().IsAppThemed(); }

void CXGroupBox::changeEvent(QEvent* e) {
    QGroupBox::changeEvent(e);
    if (e->type() == QEvent::StyleChange) {
        DetectTheme();
        update();
    } else if (e->type() == QEvent::FontChange) {
        // A new font for the window keeps the caption's weight.
        QFont f = font();
        f.setWeight(m_font.weight());
        m_font = f;
        m_sizeCaption = QSize(0, 0);
        update();
    }
}

void CXGroupBox::MakeCaptionBold() {
    m_font.setWeight(QFont::Bold);
    m_sizeCaption = QSize(0, 0);
}

void CXGroupBox::SetCaptionColor(COLORREF color) {
    m_crText = color;
    repaint();
}

void CXGroupBox::SetCaptionColor(const QColor& color) { SetCaptionColor(toColorRef(color)); }

void CXGroupBox::SetBackgroundColor(const QColor& color) {
    m_crBack = toColorRef(color);
    update();
}

void CXGroupBox::SetFrameColor(const QColor& color) {
    m_crFrame = toColorRef(color);
    update();
}

void CXGroupBox::SetCaptionMargin(int nMargin) {
    m_nCaptionMargin = nMargin;
    update();
}

void CXGroupBox::SetCaptionOffset(int nOffset) {
    m_nCaptionOffset = nOffset;
    update();
}

void CXGroupBox::SetIcon(const QIcon& icon, int nSize) {
    m_hIcon = icon;
    m_hGreyIcon = QIcon();
    m_nIconSize = icon.isNull() ? 0 : nSize;
    update();
}

void CXGroupBox::SetIconGap(int nGap) {
    m_nIconGap = nGap;
    update();
}

void CXGroupBox::SetIconSide(IconSide side) {
    m_nIconSide = side;
    update();
}

void CXGroupBox::SetCaptionAlign(Align align) {
    m_nAlign = align;
    update();
}

void CXGroupBox::SetBoxStyle(BoxStyle style) {
    m_nStyle = style;
    update();
}

void CXGroupBox::SetEdge(Edge edge) {
    m_nEdge = edge;
    update();
}

void CXGroupBox::EnableTheme(bool bUse) {
    m_bUseTheme = bUse;
    update();
}

void CXGroupBox::SetGreyWhenDisabled(bool bGrey) {
    m_bGreyWhenDisabled = bGrey;
    update();
}

QRgb CXGroupBox::GreyPixel(QRgb pixel) {
    const int average = (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3;
    if (qAlpha(pixel) == 0 && average == 0) return pixel;
    const int grey = std::min(average, 254);
    return qRgba(grey, grey, grey, qAlpha(pixel));
}

void CXGroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const QString caption = title();

    if (m_sizeCaption.width() == 0 || caption != m_strMeasured) {
        m_strMeasured = caption;
        m_sizeCaption = QSize(0, 0);
        if (!caption.isEmpty()) {
            const QFontMetrics fm(m_font);
            m_sizeCaption = QSize(fm.horizontalAdvance(caption), fm.height());
        }
    }

    const int bandHeight = std::max(m_sizeCaption.height(), m_nIconSize) + 1;
    m_nHalfCaption = bandHeight / 2;
    const QRect frame = r.adjusted(0, m_nHalfCaption, 0, 0);
    const QRect band(r.left(), r.top(), r.width(), bandHeight);
    const int iconTop = frame.top() - m_nIconSize / 2;

    // Frame style: below the caption band the parent shows through, as it would around a
    // plain frame. Header style: the control is one flat area.
    const bool header = m_nStyle != STYLE_FRAME;
    p.fillRect(header ? r : QRect(r.left(), r.top(), r.width(), 2 * m_nHalfCaption),
               toQColor(m_crBack));

    PaintFrame(&p, frame);
    m_rcLastFrame = frame;

    const QRect area = CaptionArea(r, band);
    p.fillRect(area, toQColor(m_crBack));
    PaintCaption(&p, area, band, iconTop);
}

void CXGroupBox::PaintFrame(QPainter* p, QRect f) {
    const QPalette& pal = palette();
    if (m_nStyle == STYLE_FRAME && m_crFrame == controls::kNoColor && m_bThemed && m_bUseTheme) {
        QStyle* s = style();
        const int shift = styleFrameTopShift(s, this);
        const QStyleOptionFrame opt = groupFrameOption(this, f.adjusted(0, -shift, 0, 0));
        p->save();
        p->setClipRect(f);
        s->drawPrimitive(QStyle::PE_FrameGroupBox, &opt, p, nullptr);
        p->restore();
        return;
    }
    QColor color =
        m_crFrame == controls::kNoColor ? pal.color(QPalette::Dark) : toQColor(m_crFrame);
    if (!isEnabled()) color = pal.color(QPalette::Dark);
    const QColor highlight = pal.color(QPalette::Light);

    if (m_nStyle != STYLE_FRAME) {
        p->fillRect(QRect(f.left(), f.top(), f.width(), 1), color);
        if (m_nEdge == EDGE_ETCHED)
            p->fillRect(QRect(f.left(), f.top() + 1, f.width(), 1), highlight);
        return;
    }
    if (m_nEdge == EDGE_ETCHED) {
        f.adjust(0, 0, -1, -1);
        // A two-pixel outline one pixel right and down: it covers the pixel before and the
        // pixel of each shifted line; the dark outline then takes the outer one of them.
        const QRect shifted = f.translated(1, 1);
        p->fillRect(QRect(shifted.left() - 1, shifted.top() - 1, shifted.width(), 2), highlight);
        p->fillRect(QRect(shifted.left() - 1, shifted.bottom() - 1, shifted.width(), 2), highlight);
        p->fillRect(QRect(shifted.left() - 1, shifted.top() - 1, 2, shifted.height()), highlight);
        p->fillRect(QRect(shifted.right() - 1, shifted.top() - 1, 2, shifted.height()), highlight);
    }
    controls::frameRect(p, f, color);
}

QRect CXGroupBox::CaptionArea(const QRect& r, const QRect& band) const {
    const bool hasText = m_sizeCaption.width() > 0;
    int width = m_sizeCaption.width() + m_nIconSize;
    if (hasText && m_nIconSize > 0) width += m_nIconGap;
    if (m_nStyle == STYLE_FRAME)
        width += 6;
    else
        width += m_nAlign == ALIGN_CENTER ? 6 : 3;
    const int margin = m_nStyle == STYLE_FRAME ? m_nCaptionMargin : 0;

    QRect area = band.translated(0, m_nCaptionOffset);
    int left = r.left() + margin;
    if (m_nAlign == ALIGN_CENTER)
        left = r.left() + (r.width() - width) / 2;
    else if (m_nAlign != ALIGN_LEFT)
        left = r.left() + r.width() - margin - width;
    area.setLeft(left);
    area.setWidth(width);
    return area;
}

void CXGroupBox::PaintCaption(QPainter* p, const QRect& area, const QRect& band, int iconTop) {
    int x = area.left();
    if (m_nStyle == STYLE_FRAME || m_nAlign != ALIGN_LEFT) x += 3;
    const bool grey = !isEnabled() && m_bGreyWhenDisabled;

    int textLeft = x;
    int iconLeft = x;
    if (!m_hIcon.isNull()) {
        if (m_nIconSide == ICON_RIGHT)
            iconLeft = x + m_sizeCaption.width() + m_nIconGap;
        else
            textLeft = x + m_nIconSize + m_nIconGap;
        if (grey && m_hGreyIcon.isNull())
            m_hGreyIcon = controls::recoloredIcon(m_hIcon, &CXGroupBox::GreyPixel);
        const QIcon& icon = grey ? m_hGreyIcon : m_hIcon;
        const QSize size(m_nIconSize, m_nIconSize);
        p->drawPixmap(QPoint(iconLeft, iconTop), icon.pixmap(size, devicePixelRatioF()));
    }

    const QString caption = title();
    if (caption.isEmpty()) return;
    const QColor back = palette().color(QPalette::Window);
    // The chosen colour may be one meant for a light window; on a dark one it would all but
    // vanish, so it is drawn as light or as dark as the window it is drawn on asks.
    const QColor color = grey ? palette().color(QPalette::Disabled, QPalette::WindowText)
                              : controls::legibleOn(toQColor(m_crText), back);
    p->setFont(m_font);
    const QFontMetrics fm(m_font);
    const QRect textRect(textLeft, band.top(), fm.horizontalAdvance(caption), band.height());
    // The text's own background is the button face, as a static text's would be.
    p->fillRect(textRect, back);
    p->setPen(color);
    p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
}
