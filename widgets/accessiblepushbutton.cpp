#include "accessiblepushbutton.h"

#include <QKeySequence>
#include <QPushButton>

namespace {

// Where the '&' that marks the access key stands: the first one with a character after it,
// "&&" being a '&' of the text. -1 when the text has no access key.
qsizetype accessKeyMark(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return i;
        ++i;
    }
    return -1;
}

} // namespace

AccessiblePushButton::AccessiblePushButton(QPushButton *button) : QAccessibleWidget(button)
{
    // What the button controls are the receivers of the signal that carries its press.
    addControllingSignal(button->isCheckable() ? QStringLiteral("toggled(bool)")
                                               : QStringLiteral("clicked()"));
}

QAccessibleInterface *AccessiblePushButton::factory(const QString &className, QObject *object)
{
    // Asked with each class name up the object's class chain: a subclass of QPushButton comes
    // here too, under this name.
    if (className != QLatin1String("QPushButton"))
        return nullptr;
    auto *button = qobject_cast<QPushButton *>(object);
    return button ? new AccessiblePushButton(button) : nullptr;
}

QPushButton *AccessiblePushButton::button() const
{
    return static_cast<QPushButton *>(widget());
}

QString AccessiblePushButton::text(QAccessible::Text t) const
{
    QString text;
    const QString caption = button()->text();
    const qsizetype mark = accessKeyMark(caption);
    if (t == QAccessible::Name) {
        text = widget()->accessibleName();
        if (text.isEmpty()) {
            text = caption;
            if (mark >= 0)
                text.remove(mark, 1);
            text.replace(QLatin1String("&&"), QLatin1String("&"));
        }
    } else if (t == QAccessible::Accelerator) {
        // The default button answers Enter; any other its access key, as typed with Alt.
        if (button()->isDefault())
            text = QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
        else if (mark >= 0)
            text = QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + caption[mark + 1];
    }
    return text.isEmpty() ? QAccessibleWidget::text(t) : text;
}

QAccessible::Role AccessiblePushButton::role() const
{
    if (button()->menu())
        return QAccessible::ButtonMenu;
    if (button()->isCheckable())
        return button()->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
    return QAccessible::Button;
}

QAccessible::State AccessiblePushButton::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    const QPushButton *b = button();
    state.checkable = b->isCheckable();
    state.checked = b->isChecked();
    state.pressed = b->isDown();
    state.defaultButton = b->isDefault();
    state.hasPopup = b->menu() != nullptr;
    return state;
}

QStringList AccessiblePushButton::actionNames() const
{
    QStringList names;
    if (widget()->isEnabled()) {
        if (button()->menu())
            names << showMenuAction();
        else if (button()->isCheckable())
            names << toggleAction();
        else
            names << pressAction();
    }
    return names + QAccessibleWidget::actionNames();
}

void AccessiblePushButton::doAction(const QString &actionName)
{
    if (!widget()->isEnabled())
        return;
    if (actionName == pressAction() || actionName == showMenuAction()) {
        // At once, as a click is: no 100 ms of the button shown down before clicked() comes.
        if (button()->menu())
            button()->showMenu();
        else
            button()->click();
    } else if (actionName == toggleAction()) {
        button()->toggle();
    } else {
        QAccessibleWidget::doAction(actionName);
    }
}

QStringList AccessiblePushButton::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction())
        return {button()->shortcut().toString()};
    return {};
}
