#pragma once

#include <QEvent>

namespace platform {

// Gives every distinct name one event type for the life of the process, so that code which only
// knows a message's registered name can post it and handle it. Safe to call during static
// initialisation and from any thread.
QEvent::Type registerMessage(const char* name);

// The event that carries a registered message; both parameters travel as the message's
// wParam and lParam would.
class RegisteredMessageEvent : public QEvent {
  public:
    explicit RegisteredMessageEvent(QEvent::Type type, quintptr wParam = 0, qintptr lParam = 0)
        : QEvent(type), m_wParam(wParam), m_lParam(lParam) {}
    quintptr wParam() const { return m_wParam; }
    qintptr lParam() const { return m_lParam; }

  private:
    quintptr m_wParam;
    qintptr m_lParam;
};

}  // namespace platform
