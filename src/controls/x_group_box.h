#pragma once

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QRect>
#include <QSize>

#include "controls/color_ref.h"

// A framed area whose top line runs through the middle of its caption, with the caption in a
// colour and font of its own. With a themed application (see CThemeHelperST) the frame is the
// style's group-box frame; otherwise an etched or flat rectangle in the palette's Dark and
// Light colours. Inside the frame the control paints nothing, so the parent shows through.
// It does not lay out children; it is meant to lie under the controls it frames.
// UI thread only.
class CXGroupBox : public QGroupBox {
    Q_OBJECT

  public:
    using COLORREF = controls::COLORREF;

    enum BoxStyle { STYLE_FRAME = 0, STYLE_HEADER = 1 };
    enum Edge { EDGE_FLAT = 0, EDGE_ETCHED = 1 };
    enum IconSide { ICON_LEFT = 0, ICON_RIGHT = 2 };
    enum Align { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };

    explicit CXGroupBox(QWidget* parent = nullptr);
    ~CXGroupBox() override;

    // Makes the caption font bold; the caption is measured again at the next paint.
    void MakeCaptionBold();
    // Sets the caption colour and repaints at once.
    void SetCaptionColor(COLORREF color);
    void SetCaptionColor(const QColor& color);
    QColor captionColor() const { return controls::toQColor(m_crText); }

    // Fill of the caption band (and of the whole control in header style).
    void SetBackgroundColor(const QColor& color);
    // controls::kNoColor (or an invalid QColor) lets the style, or the palette's Dark, choose.
    void SetFrameColor(const QColor& color);
    void SetCaptionMargin(int nMargin);
    void SetCaptionOffset(int nOffset);
    // A caption icon of nSize x nSize pixels; a null icon removes it.
    void SetIcon(const QIcon& icon, int nSize);
    void SetIconGap(int nGap);
    void SetIconSide(IconSide side);
    void SetCaptionAlign(Align align);
    void SetBoxStyle(BoxStyle style);
    void SetEdge(Edge edge);
    void EnableTheme(bool bUse);
    void SetGreyWhenDisabled(bool bGrey);

    QFont CaptionFont() const { return m_font; }
    bool IsThemed() const { return m_bThemed; }
    // Half the height of the caption band, as of the last paint (-1 before the first).
    int HalfCaption() const { return m_nHalfCaption; }
    // The frame rectangle of the last paint.
    QRect LastFrame() const { return m_rcLastFrame; }
    // Grey of the average of red, green and blue, alpha kept (pure white gives 254); pixels
    // that are both fully transparent and black stay as they are.
    static QRgb GreyPixel(QRgb pixel);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    void PreSubclassWindow();
    void DetectTheme();
    void PaintFrame(QPainter* p, QRect frame);
    QRect CaptionArea(const QRect& r, const QRect& band) const;
    void PaintCaption(QPainter* p, const QRect& area, const QRect& band, int iconTop);

    QFont m_font;
    COLORREF m_crText;
    COLORREF m_crBack;
    COLORREF m_crFrame = controls::kNoColor;
    int m_nCaptionMargin = 8;
    int m_nCaptionOffset = 0;
    int m_nHalfCaption = -1;
    int m_nIconGap = 8;
    QIcon m_hIcon;
    QIcon m_hGreyIcon;
    int m_nIconSize = 0;
    QRect m_rcLastFrame;
    QSize m_sizeCaption{0, 0};
    QString m_strMeasured;
    bool m_bThemed = false;
    bool m_bUseTheme = true;
    bool m_bGreyWhenDisabled = true;
    int m_nStyle = STYLE_FRAME;
    int m_nEdge = EDGE_ETCHED;
    int m_nIconSide = ICON_LEFT;
    int m_nAlign = ALIGN_LEFT;
};
