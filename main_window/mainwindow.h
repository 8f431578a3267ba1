#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "draw.h"
#include "drawhistory.h"
#include "randomsource.h"
#include "sweep.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>
#include <utility>

class AboutWindow;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class SoundPlayer;
class SweepPlayer;

// The main window: the board of 43 numbers, the result line and the commands. START draws six
// numbers, and the sweep then walks the board step by step and shows them; the window draws
// what its sweep player says each step changes.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The draw's random source and the sound: the program passes the real ones.
    MainWindow(std::unique_ptr<RandomSource> random, SoundPlayer &sound, QWidget *parent = nullptr);
    ~MainWindow() override;

    const Sweep &sweep() const;

public slots:
    // Draws six numbers and starts the sweep.
    void start();
    void showAbout();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createMenu();
    void createLabels(QWidget *client);
    void createBoard(QWidget *client);
    void createCommands(QWidget *client);
    void setCommandsEnabled(bool enabled);
    void endProgram();
    void setCellColour(int i, const QColor &colour);
    void showStep(const Sweep::Step &step);
    void showResult();
    void copyResult();
    void selectResult();
    void copyDraws();

    std::unique_ptr<RandomSource> m_random;
    SweepPlayer *m_player = nullptr;
    DrawHistory m_draws;

    QAction *m_startAction = nullptr;
    QAction *m_closeAction = nullptr;
    QAction *m_versionAction = nullptr;
    QAction *m_copyDrawsAction = nullptr;
    QLabel *m_resultLine = nullptr;
    QFrame *m_board = nullptr;
    std::array<QLabel *, Draw::Highest> m_cells{};
    QCheckBox *m_soundSwitch = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_startButton = nullptr;

    QPointer<AboutWindow> m_aboutWindow;
    // The command that had the focus when the sweep started, and the control that took it.
    std::pair<QPointer<QWidget>, QPointer<QWidget>> m_sweepFocus;
};

#endif
