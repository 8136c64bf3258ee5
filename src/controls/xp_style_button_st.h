#pragma once

#include "controls/btn_st_mem_dc.h"
#include "controls/theme_helper_st.h"

// The owner-drawn button with the style's native push-button face whenever the application is
// themed (see CThemeHelperST), keeping its own icon, caption and hot tracking. Unthemed, it
// is the plain CBtnSTMemDC look. The helper is shared and not owned; it must outlive the
// button or be detached with AttachThemeHelper(nullptr).
class CXPStyleButtonST : public CBtnSTMemDC {
    Q_OBJECT

  public:
    explicit CXPStyleButtonST(QWidget* parent = nullptr);
    ~CXPStyleButtonST() override;

    // Stores the helper. Without a helper, or when the application is not themed, the thin
    // edge of a flat button while hot or pressed is turned on.
    void AttachThemeHelper(CThemeHelperST* pHelper);
    // Draw the face as a tool button instead of a push button.
    void UseToolbarTheme(bool bToolbar, bool bRepaint = true);

    // The themed state of the face (CThemeHelperST::PBS_...), the later rule winning: normal;
    // defaulted; hot; pressed; disabled. "Pressed" is as of the last paint.
    int ThemeState() const;

  protected:
    quint32 PaintFace(QPainter* pDC, QRect* pRect) override;
    quint32 PaintEdge(QPainter* pDC, QRect* pRect) override;

  private:
    bool IsThemed() const { return m_pThemeHelper && m_pThemeHelper->IsAppThemed(); }

    CThemeHelperST* m_pThemeHelper = nullptr;
    bool m_bToolbarTheme = false;
};
