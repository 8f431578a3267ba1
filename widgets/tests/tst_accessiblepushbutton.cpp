/*
 * Makes two like buttons for each data row, one read through Qt's own accessible interface and one
 * through AccessiblePushButton, and compares the two as text. readOut() flattens an interface into
 * lines, so one comparison covers role, states, texts, actions and relations. The press action
 * then runs on the second button and its clicks are counted at once. Each interface must be
 * queried while the wanted factory is in force, since QAccessible keeps the first one it makes for
 * an object.
 */
#include "accessiblepushbutton.h"

#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <bit>

// A push button as a screen reader presses it: clicked at once, and otherwise read as Qt's own
// interface reads a QPushButton of the same make.
class tst_AccessiblePushButton : public QObject
{
    Q_OBJECT

private slots:
    void pressClicksAtOnceAndReadsAsQtsOwn_data();
    void pressClicksAtOnceAndReadsAsQtsOwn();
};

namespace {

// readOut() casts the whole set of state flags to one number, so a flag that differs shows up
// without being named there.
static_assert(sizeof(QAccessible::State) == sizeof(quint64));

// All that a screen reader reads of a button through its interface, a line for each thing.
QStringList readOut(QAccessibleInterface *button)
{
    QStringList lines{
        QStringLiteral("role %1").arg(button->role()),
        QStringLiteral("states %1").arg(std::bit_cast<quint64>(button->state()), 0, 16),
        QStringLiteral("rect %1 %2 %3 %4")
            .arg(button->rect().x())
            .arg(button->rect().y())
            .arg(button->rect().width())
            .arg(button->rect().height())};
    for (const auto &[text, label] : {std::pair{QAccessible::Name, "name"},
                                      {QAccessible::Description, "description"},
                                      {QAccessible::Help, "help"},
                                      {QAccessible::Accelerator, "accelerator"},
                                      {QAccessible::Value, "value"}})
        lines << QStringLiteral("%1 %2").arg(QLatin1String(label), button->text(text));
    QAccessibleActionInterface *actions = button->actionInterface();
    for (const QString &action : actions->actionNames())
        lines << QStringLiteral("action %1: %2, %3, keys %4")
                     .arg(action, actions->localizedActionName(action),
                          actions->localizedActionDescription(action),
                          actions->keyBindingsForAction(action).join(u'|'));
    // Targets are told by object name, which both buttons' relations can share.
    for (const auto &[target, relation] : button->relations())
        lines << QStringLiteral("relation %1 to %2")
                     .arg(relation)
                     .arg(target->object()->objectName());
    return lines;
}

} // namespace

void tst_AccessiblePushButton::pressClicksAtOnceAndReadsAsQtsOwn_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("clicks");
    QTest::newRow("START") << "START(&S)"
                           << "" << true << false << false << false << 1;
    QTest::newRow("unavailable") << "CLOSE(&C)"
                                 << "" << false << false << false << false << 0;
    // The accelerator is Enter here, not the O of the caption.
    QTest::newRow("the default, as OK") << "OK(&O)"
                                        << "" << true << true << false << false << 1;
    QTest::newRow("held down") << "START(&S)"
                               << "" << true << false << false << true << 1;
    // This button offers the toggle action, yet a press by name still goes through click() and
    // counts once.
    QTest::newRow("checkable") << "SOUND"
                               << "" << true << false << true << false << 1;
    // The mark is at index 8: the pair at 5 and 6 is skipped as text. The name becomes "Fish &
    // chips" and the key stays a lower-case c.
    QTest::newRow("a '&' of the text, a lower-case key")
        << "Fish && &chips"
        << "" << true << false << false << false << 1;
    // With no character after it, the last '&' marks no key and stays in the name.
    QTest::newRow("no access key, a '&' last") << "Ver1.0 &"
                                               << "" << true << false << false << false << 1;
    // The name replaces the caption, but the access key still comes from the caption's S.
    QTest::newRow("a name of its own") << "START(&S)"
                                       << "Draw" << true << false << false << false << 1;
}

void tst_AccessiblePushButton::pressClicksAtOnceAndReadsAsQtsOwn()
{
    QFETCH(QString, caption);
    QFETCH(QString, accessibleName);
    QFETCH(bool, enabled);
    QFETCH(bool, isDefault);
    QFETCH(bool, checkable);
    QFETCH(bool, down);
    QFETCH(int, clicks);

    QWidget window;
    // What both buttons control: its interface is found through their clicked().
    auto *controlled = new QWidget(&window);
    controlled->setObjectName(QStringLiteral("controlled"));
    const auto make = [&] {
        auto *button = new QPushButton(caption, &window);
        button->setAccessibleName(accessibleName);
        button->setEnabled(enabled);
        // Outside a QDialog both buttons can be default at the same time.
        button->setDefault(isDefault);
        button->setCheckable(checkable);
        button->setDown(down);
        connect(button, &QPushButton::clicked, controlled, qOverload<>(&QWidget::update));
        return button;
    };
    QPushButton *plain = make();
    QAccessibleInterface *qtsOwn = QAccessible::queryAccessibleInterface(plain);
    QAccessible::installFactory(&AccessiblePushButton::factory);
    QPushButton *button = make();
    QAccessibleInterface *ours = QAccessible::queryAccessibleInterface(button);
    // Taken out again so that the next row's plain button gets Qt's own interface; the one already
    // made stays in use.
    QAccessible::removeFactory(&AccessiblePushButton::factory);
    window.show();
    // Focus is only given in an active window, and it is among the states compared.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Each read while it has the focus, where it can take it.
    plain->setFocus();
    // Kept as text, because moving the focus changes this button's states.
    const QStringList expected = readOut(qtsOwn);
    button->setFocus();
    QCOMPARE(readOut(ours), expected);

    // Before anything returns to the event loop.
    QSignalSpy clicked(button, &QPushButton::clicked);
    ours->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // A click put off by a timer would still count 0 here.
    QCOMPARE(clicked.count(), clicks);
}

QTEST_MAIN(tst_AccessiblePushButton)
#include "tst_accessiblepushbutton.moc"
