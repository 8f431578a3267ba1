#ifndef ACCESSIBLEPUSHBUTTON_H
#define ACCESSIBLEPUSHBUTTON_H

#include <QAccessibleWidget>

class QPushButton;

// What a screen reader finds of a push button: all that Qt's own interface for it shows, but
// its press clicks at once, as the mouse does, where Qt's shows the button down and clicks
// 100 ms later. Installed for every QPushButton by its factory.
class AccessiblePushButton : public QAccessibleWidget
{
public:
    explicit AccessiblePushButton(QPushButton *button);

    // For QAccessible::installFactory, once the application object is made: the factory
    // installed last is asked first, and QApplication installs Qt's own as it starts.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QPushButton *button() const;
};

#endif
