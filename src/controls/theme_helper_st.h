#pragma once

#include <QRect>

class QPainter;
class QWidget;

// Access to the native look, shared by the buttons of one window. "Themed" means that the
// application's style draws native controls; Qt's classic "Windows" style counts as unthemed,
// and so does a helper made without the style engine (then the buttons draw their own faces).
// The style is looked up at every call, so a change of style shows at the next repaint.
// UI thread only.
class CThemeHelperST {
  public:
    // Theme classes a face can be drawn in.
    enum ThemeClass { BUTTON, TOOLBAR };
    // Part and states of a push button face.
    enum { BP_PUSHBUTTON = 1 };
    enum { PBS_NORMAL = 1, PBS_HOT = 2, PBS_PRESSED = 3, PBS_DISABLED = 4, PBS_DEFAULTED = 5 };

    explicit CThemeHelperST(bool bUseStyleEngine = true) : m_bStyleEngine(bUseStyleEngine) {}
    virtual ~CThemeHelperST() = default;

    CThemeHelperST(const CThemeHelperST&) = delete;
    CThemeHelperST& operator=(const CThemeHelperST&) = delete;

    bool IsAppThemed() const;

    // Draws the style's face of the given class, part and state into rect, first filling it
    // with pWnd's parent background so that round corners show what lies behind. Returns
    // false, drawing nothing, without the style engine or for an unknown part.
    bool DrawThemedBackground(QPainter* pDC, const QWidget* pWnd, ThemeClass themeClass,
                              int iPartId, int iStateId, const QRect& rect) const;

  private:
    bool m_bStyleEngine;
};
