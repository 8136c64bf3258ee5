#pragma once

#include <QApplication>
#include <memory>

// The program: owns the toolkit's application object and runs the main window modally.
class CTamberloApp {
  public:
    CTamberloApp(int& argc, char** argv);
    ~CTamberloApp();

    // Runs the whole program; returns when the window has closed. Always false: there is no
    // message loop after the window.
    bool InitInstance();

    // The termination signal that ended the window, or 0; the caller ends the process by it once
    // everything, the saved settings included, has been let go.
    int TerminatingSignal() const { return m_nTerminatingSignal; }

  private:
    std::unique_ptr<QApplication> m_app;
    int m_nTerminatingSignal = 0;
};
