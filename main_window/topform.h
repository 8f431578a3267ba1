#ifndef TOPFORM_H
#define TOPFORM_H

#include "core/draw.h"
#include "core/randomsource.h"
#include "core/sortedlist.h"
#include "platform/mod1.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>
#include <utility>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class Timer;
class verform;

// The main window: the board of 43 numbers, the result line and the commands. START draws six
// numbers; the sweep then walks the board and shows them.
class topform : public QMainWindow
{
    Q_OBJECT

public:
    // The draw's random source and the sound call: the program passes the real ones.
    topform(std::unique_ptr<RandomSource> random, Mod1::PlaySoundFunction playSound,
            QWidget *parent = nullptr);
    ~topform() override;

    // The working storage of the draw and the sweep; never shown.
    QString pickSlot(int k) const { return SelNum[k]; }
    const SortedList &pickList() const { return List1; }
    QString sweepCounter() const { return Label1; }

public slots:
    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void Timer1_Timer();
    void menu1_Click();
    void menu2_Click();
    void menu3_Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void setCellColour(int i, const QColor &colour);
    void markIfDrawn(int i);
    void copyResult();
    void selectResult();

    std::unique_ptr<RandomSource> m_random;
    Mod1::PlaySoundFunction m_playSound;
    bool m_placed = false;

    QAction *menu1 = nullptr;
    QAction *menu2 = nullptr;
    QAction *menu3 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label2 = nullptr;
    QFrame *Picture1 = nullptr;
    std::array<QLabel *, Draw::Highest> number{};
    QCheckBox *Check1 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    Timer *Timer1 = nullptr;

    std::array<QString, Draw::Count> SelNum;
    SortedList List1;
    QString Label1 = QStringLiteral("0");

    QPointer<verform> m_verform;
    // The command that had the focus when the sweep started, and the control that took it.
    std::pair<QPointer<QWidget>, QPointer<QWidget>> m_sweepFocus;
};

#endif
