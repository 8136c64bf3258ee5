#include "ui/accessibility.h"

#include <QGroupBox>
#include <QLabel>

namespace ui {
namespace {

using Kind = ControlTemplate::Kind;

bool isLooseText(const PlacedControl& c) {
    return c.control->kind == Kind::Static && c.control->id == 0;
}

// Two controls share a row when their heights overlap (in dialog units).
bool sameRow(const QRect& a, const QRect& b) {
    return a.top() < b.top() + b.height() && b.top() < a.top() + a.height();
}

}  // namespace

void tieTextsToControls(const std::vector<PlacedControl>& controls) {
    for (const PlacedControl& target : controls) {
        const QRect at = target.control->du;
        switch (target.control->kind) {
            case Kind::PushButton: {
                QStringList said;
                for (const PlacedControl& text : controls) {
                    if (!isLooseText(text) || !sameRow(at, text.control->du) ||
                        text.control->du.left() < at.left() + at.width())
                        continue;
                    auto* label = static_cast<QLabel*>(text.widget);
                    said << label->text();
                    label->setBuddy(target.widget);
                }
                if (!said.isEmpty()) target.widget->setAccessibleDescription(said.join(u' '));
                break;
            }
            case Kind::ProgressBar: {
                // The smallest frame that holds it.
                const PlacedControl* frame = nullptr;
                for (const PlacedControl& c : controls) {
                    if (c.control->kind != Kind::GroupBox || !c.control->du.contains(at)) continue;
                    if (!frame || frame->control->du.contains(c.control->du)) frame = &c;
                }
                if (frame)
                    target.widget->setAccessibleName(
                        static_cast<QGroupBox*>(frame->widget)->title());
                break;
            }
            case Kind::Static: {
                if (target.control->id == 0) break;
                const PlacedControl* left = nullptr;
                for (const PlacedControl& text : controls) {
                    if (!isLooseText(text) || !sameRow(at, text.control->du) ||
                        text.control->du.left() + text.control->du.width() > at.left())
                        continue;
                    if (!left || text.control->du.left() > left->control->du.left()) left = &text;
                }
                if (left) static_cast<QLabel*>(left->widget)->setBuddy(target.widget);
                break;
            }
            case Kind::GroupBox:
                break;
        }
    }
}

}  // namespace ui
