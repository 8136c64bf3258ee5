#pragma once

#include <QBitmap>
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controls/color_ref.h"

class QMenu;

// A push button that paints every state of itself (face, edge, image, caption, focus mark)
// through an off-screen surface (COrvikMemDC), so it never flickers. A flat button lights up
// while the pointer is over it (the hot state). It also offers a check-box behaviour, per-state
// colours, an active and an idle icon with automatically made grey and dark copies, masked
// bitmaps, a popup menu or a link opened on click, a cursor of its own and a tooltip.
//
// Colours of the system map onto the button's palette: face = Button, text = ButtonText,
// highlight = Light, 3D light = Midlight, shadow = Dark, dark shadow = Shadow.
// Every member function runs on the UI thread.
class CBtnSTMemDC : public QPushButton {
    Q_OBJECT

  public:
    using COLORREF = controls::COLORREF;

    // Indices of the colour table.
    enum ColorIndex {
        CLR_FACE_HOT = 0,    // face while hot or pressed
        CLR_TEXT_HOT = 1,    // caption while hot or pressed
        CLR_FACE_IDLE = 2,   // face otherwise
        CLR_TEXT_IDLE = 3,   // caption otherwise
        CLR_FACE_FOCUS = 4,  // face when focused and neither hot nor pressed
        CLR_TEXT_FOCUS = 5,  // caption when focused and neither hot nor pressed
        CLR_COUNT = 6
    };
    // Where the image sits relative to the caption.
    enum ImageLayout : quint8 { ST_ALIGN_HORIZ = 0, ST_ALIGN_VERT = 1, ST_ALIGN_HORIZ_RIGHT = 2 };
    // Idle icons made from the active one.
    enum MadeIcon { ICON_MAKE_GRAY = -2, ICON_MAKE_DARK = -3 };

    explicit CBtnSTMemDC(QWidget* parent = nullptr);
    ~CBtnSTMemDC() override;

    // Gives the button its icons, shown at iconSize(). hIdle may be null (the active icon is
    // shown in every state). Returns 0, or 1 (and leaves the button without images) when an
    // icon has no size the button can show it at. A null hActive leaves the button without
    // images and returns 0. The grey copy for the disabled look is made here.
    quint32 SetIcons(const QIcon& hActive, const QIcon& hIdle = QIcon());
    // The same with an idle icon made from the active one: its grey or its darker copy.
    quint32 SetIcons(const QIcon& hActive, MadeIcon idle);
    // Gives the button masked bitmaps. A pixel of the transparent colour is not drawn; an
    // invalid colour means the picture's own alpha is its mask. Returns 0, or 1 for an empty
    // picture (the button is then left without images).
    quint32 SetBitmaps(const QPixmap& active, const QColor& activeTransparent,
                       const QPixmap& idle = QPixmap(), const QColor& idleTransparent = QColor());

    void SetFlat(bool bFlat = true, bool bRepaint = true);
    bool IsFlat() const { return m_bFlatStyle; }
    void SetAlign(ImageLayout layout, bool bRepaint = true);
    void SetImageMargin(QPoint margin, bool bRepaint = true);
    void SetPushShift(QPoint shift, bool bRepaint = true);
    void SetFlatEdges(bool bEdges, bool bRepaint = true);
    void DrawFlatFocus(bool bDraw, bool bRepaint = true);
    void DrawTransparent(bool bTransparent, bool bRepaint = true);
    void SetGrayBitmapWhenDisabled(bool bGray, bool bRepaint = true);
    void SetAlwaysTrack(bool bAlways) { m_bTrackAlways = bAlways; }

    // Colour table. SetColor takes a 0x00BBGGRR value or a QColor (alpha is dropped).
    void SetColor(ColorIndex index, COLORREF color, bool bRepaint = true);
    void SetColor(ColorIndex index, const QColor& color, bool bRepaint = true);
    COLORREF GetColor(ColorIndex index) const { return m_clr[index]; }
    // Reloads the table from the palette (faces Button, texts ButtonText).
    void SetDefaultColors(bool bRepaint = true);

    // Check-box behaviour: a click toggles the check state, which shows as pressed.
    void SetCheckMode(bool bCheck);
    bool IsCheckMode() const { return m_bCheckMode; }
    // 1 for Qt::Checked and Qt::PartiallyChecked (1 and 2), 0 otherwise; ignored outside
    // check mode.
    void SetCheck(int nCheck, bool bRepaint = true);
    int GetCheck() const { return m_nChecked; }

    // The popup menu shown below the button on a click; the button takes it over. The owner
    // becomes the menu's parent window. A null menu removes it.
    void SetMenu(QMenu* menu, QWidget* owner);
    // Called with the menu and the value just before the menu shows.
    void SetMenuCallback(std::function<void(QMenu*, qintptr)> callback, qintptr value = 0);
    // Opened with the desktop's handler on a click (a URL, or a path); at most 259 bytes are
    // kept, as UTF-8. Empty: no link.
    void SetURL(const QString& link);
    QString GetURL() const { return QString::fromStdString(m_szLink); }
    // The cursor over the button; nullopt gives back the default one.
    void SetBtnCursor(const std::optional<QCursor>& cursor);
    // Tooltip: the text is shown only while the tip is active.
    void SetTooltipText(const QString& text, bool bActivate = true);
    void ActivateTooltip(bool bActivate = true);

    bool IsHot() const { return m_bHot; }
    bool IsDefaultButton() const { return isDefault(); }

    // Where an image of w x h goes for the item rectangle and the current layout; narrows
    // *pCaption to what the image leaves for the caption.
    QRect ComputeImageRect(bool bHasCaption, const QRect& rcItem, QRect* pCaption, bool bPressed,
                           int w, int h) const;

    // x -> truncate(x - x*f) on every channel; c unchanged unless 0 < f <= 1.
    static COLORREF DimColor(COLORREF c, double f);
    // Copies with every pixel recoloured, alpha kept and pure black kept black: grey is
    // v = truncate(0.299 R + 0.587 G + 0.114 B); dark is DimColor(pixel, 0.15). A null icon
    // gives a null icon.
    static QIcon MakeGrayIcon(const QIcon& hIcon);
    static QIcon MakeDarkIcon(const QIcon& hIcon);
    static QRgb GrayPixel(QRgb pixel);
    static QRgb DarkPixel(QRgb pixel);

  signals:
    // The hot state changed (the pointer came onto the flat button or went away).
    void hotChanged(bool hot);

  protected:
    // The five paint operations, called in this order by DrawItem with the off-screen surface.
    // PaintFace may shrink *pRect by one pixel on every side. The image operations narrow
    // *pCaption to the space the image leaves; PaintCaption gets what remains.
    virtual quint32 PaintFace(QPainter* pDC, QRect* pRect);
    virtual quint32 PaintEdge(QPainter* pDC, QRect* pRect);
    virtual void PaintIconImage(QPainter* pDC, bool bHasCaption, const QRect& rcItem,
                                QRect* pCaption, bool bPressed, bool bDisabled);
    virtual void PaintBitmapImage(QPainter* pDC, bool bHasCaption, const QRect& rcItem,
                                  QRect* pCaption, bool bPressed, bool bDisabled);
    virtual void PaintCaption(QPainter* pDC, const QString& text, const QRect& rcItem,
                              QRect* pCaption, bool bPressed, bool bDisabled);

    // The whole paint of one state into target.
    void DrawItem(QPainter* target);
    // Shows the parent's pixels under the button on the face (taken once, kept until the
    // palette or style changes).
    void CopyParentBackground(QPainter* pDC, const QRect& rect);
    void ReleaseImages();

    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

    // Paint state, set at the start of every paint.
    bool PaintPressed() const { return m_bPaintPressed; }
    bool PaintFocused() const { return m_bPaintFocused; }
    bool PaintDisabled() const { return m_bPaintDisabled; }
    bool FlatEdges() const { return m_bFlatEdges; }
    void SetFlatEdgesQuiet(bool bEdges) { m_bFlatEdges = bEdges; }

  private:
    struct IconRecord {
        QIcon icon;
        int width = 0;
        int height = 0;
    };
    struct BitmapRecord {
        QPixmap picture;
        int width = 0;
        int height = 0;
        QBitmap mask;  // Qt's sense: a set bit is a pixel that shows
    };
    struct NotifyRecord {
        std::function<void(QMenu*, qintptr)> callback;
        qintptr value = 0;
    };
    struct TipRecord {
        QString text;
        bool active = false;
    };

    void HandleClicked();
    void HandleMouseLeave();
    void TrackPointer(const QPointF& pos, Qt::MouseButtons buttons);
    void SetHot(bool hot);
    void OnSysColorChange();
    void Repaint(bool bRepaint);
    quint32 StoreIcon(int slot, const QIcon& icon);
    void ApplyTooltip();

    bool m_bGrayBitmapWhenDisabled = true;
    QPoint m_ptImageMargin{3, 3};
    QPoint m_ptPushShift{1, 1};
    bool m_bFlatStyle = true;
    bool m_bHot = false;
    bool m_bTransparentFace = false;
    bool m_bPaintPressed = false;
    bool m_bPaintFocused = false;
    bool m_bPaintDisabled = false;
    bool m_bDefaultButton = false;
    bool m_bCheckMode = false;
    ImageLayout m_nImageLayout = ST_ALIGN_HORIZ;
    bool m_bFlatEdges = true;
    bool m_bFocusOnFlat = false;
    std::array<COLORREF, CLR_COUNT> m_clr{};
    QPointer<QWidget> m_hMenuOwner;
    bool m_bMenuOpen = false;
    std::unique_ptr<QMenu> m_hPopupMenu;
    QIcon m_hGrayIcon;
    std::optional<QCursor> m_hPointer;
    TipRecord m_tip;
    QPixmap m_pixParentCopy;
    bool m_bTrackAlways = true;
    int m_nChecked = 0;
    std::string m_szLink;
    std::array<IconRecord, 2> m_iconSlots;
    std::array<BitmapRecord, 2> m_bitmapSlots;
    NotifyRecord m_menuNotify;
};
