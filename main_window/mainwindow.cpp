#include "mainwindow.h"

#include "aboutwindow.h"
#include "colours.h"
#include "fonts.h"
#include "numbertext.h"
#include "placement.h"
#include "sweepplayer.h"
#include "twips.h"
#include "windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>

namespace {

// The one colour of the design that Qt has no name for.
const QColor Orange(255, 128, 0);

constexpr int Sunken = QFrame::WinPanel | QFrame::Sunken;

// How a label of the design looks: its colours, frame, alignment and face, and the texts the
// face must leave room for (smaller where a fallback face is wider than the label).
struct Look
{
    QColor background;
    QColor text;
    int frame;
    Qt::Alignment alignment;
    QFont font;
    QStringList widest = {};
};

// A label as the design gives it: named, placed in twips from the parent's origin, in its look.
QLabel *createLabel(QWidget *parent, const QString &name, const QRect &twips, const QString &text,
                    const Look &look, QPoint origin = {})
{
    auto *label = Placement::placed(new QLabel(text, parent), name, twips, origin);
    Colours::set(label, look.background, look.text);
    label->setFrameStyle(look.frame);
    label->setAlignment(look.alignment);
    label->setFont(Fonts::fitted(look.font, look.widest, label->contentsRect().width()));
    return label;
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<RandomSource> random, SoundPlayer &sound, QWidget *parent)
    : QMainWindow(parent), m_random(std::move(random))
{
    setObjectName(QStringLiteral("topform"));
    setWindowTitle(QStringLiteral("タマカズ Ver1.0"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto *client = new QWidget(this);
    client->setFixedSize(Twips::toSize(3384, 6132));
    // The form's default face is the Japanese system's UI font at 9 pt.
    client->setFont(Fonts::design(Fonts::Face::Interface, 9, false));
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    createMenu();
    // All three commands in view, without the overflow button, whatever face the system has.
    Fonts::fitControl(menuBar(), client->width());
    createLabels(client);
    createBoard(client);
    createCommands(client);

    setTabOrder(m_board, m_startButton);
    setTabOrder(m_startButton, m_closeButton);
    setTabOrder(m_closeButton, m_soundSwitch);
    m_board->setFocus();

    m_player = new SweepPlayer(sound, this);
    m_player->setSoundOn(m_soundSwitch->isChecked());
    connect(m_player, &SweepPlayer::stepped, this, &MainWindow::showStep);
    connect(m_player, &SweepPlayer::ended, this, &MainWindow::showResult);
    connect(m_soundSwitch, &QCheckBox::toggled, m_player, &SweepPlayer::setSoundOn);

    m_random->reseed();
    WindowPlacement::centreOnScreen(this);
}

MainWindow::~MainWindow() = default;

const Sweep &MainWindow::sweep() const
{
    return m_player->sweep();
}

void MainWindow::createMenu()
{
    // Top-level commands without submenus. The buttons below share their access keys; the menu
    // bar alone answers them, or Alt+S would only move the focus between the two.
    menuBar()->setNativeMenuBar(false);
    m_closeAction = menuBar()->addAction(QStringLiteral("CLOSE(&C)"));
    m_startAction = menuBar()->addAction(QStringLiteral("START(&S)"));
    m_versionAction = menuBar()->addAction(QStringLiteral("Version(&V)"));
    m_startAction->setObjectName(QStringLiteral("menu1"));
    m_closeAction->setObjectName(QStringLiteral("menu2"));
    m_versionAction->setObjectName(QStringLiteral("menu3"));
    connect(m_startAction, &QAction::triggered, this, &MainWindow::start);
    connect(m_closeAction, &QAction::triggered, this, &MainWindow::endProgram);
    connect(m_versionAction, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::createLabels(QWidget *client)
{
    // Centred both ways: top-aligned, the Gothic face's glyphs sit low enough to be clipped.
    createLabel(client, QStringLiteral("Label3"), {120, 120, 3132, 252},
                QStringLiteral("タマカズ Ver1.0"),
                {QApplication::palette().color(QPalette::HighlightedText), Qt::blue, Sunken,
                 Qt::AlignCenter, Fonts::design(Fonts::Face::Interface, 9, true)});

    // Room for the widest result, in a fallback face too.
    m_resultLine = createLabel(client, QStringLiteral("Label2"), {120, 480, 3132, 492}, QString(),
                               {Qt::black,
                                Orange,
                                Sunken,
                                Qt::AlignHCenter | Qt::AlignTop,
                                Fonts::design(Fonts::Face::Numbers, 16.2, true),
                                {QStringLiteral("38  39  40  41  42  43")}});
    // Its name is its text, so a screen reader hears the result when the text changes.
    m_resultLine->setAccessibleDescription(QStringLiteral("Result"));
    // The drawn numbers are there to be copied: selected with the mouse (a double-click takes
    // one number), copied from the context menu. The mouse alone, so Tab still skips it.
    m_resultLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // QLabel offers no menu of its own for plain text here; these are the usual two.
    auto *copy = new QAction(QStringLiteral("&Copy"), m_resultLine);
    copy->setObjectName(QStringLiteral("copyResult"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &MainWindow::copyResult);
    auto *selectAll = new QAction(QStringLiteral("Select &All"), m_resultLine);
    selectAll->setObjectName(QStringLiteral("selectResult"));
    connect(selectAll, &QAction::triggered, this, &MainWindow::selectResult);
    // The session's results at once, for a slip of several lines; nothing to copy before the
    // first, and, as the other commands, nothing during a sweep.
    m_copyDrawsAction = new QAction(QStringLiteral("Copy All &Draws"), m_resultLine);
    m_copyDrawsAction->setObjectName(QStringLiteral("copyDraws"));
    m_copyDrawsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    m_copyDrawsAction->setShortcutContext(Qt::WidgetShortcut);
    m_copyDrawsAction->setEnabled(false);
    connect(m_copyDrawsAction, &QAction::triggered, this, &MainWindow::copyDraws);
    m_resultLine->addActions({copy, selectAll, m_copyDrawsAction});
    m_resultLine->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MainWindow::createBoard(QWidget *client)
{
    m_board = Placement::placed(new QFrame(client), QStringLiteral("Picture1"),
                                {120, 1080, 3132, 3972});
    Colours::set(m_board, Qt::black, Qt::white);
    m_board->setFrameStyle(Sunken);
    m_board->setFocusPolicy(Qt::StrongFocus);
    m_board->setAccessibleName(QStringLiteral("01-43"));

    // The board's numbers at the designed size and weight; smaller where a fallback face is
    // wider than the cell.
    QStringList texts;
    for (int n = Draw::Lowest; n <= Draw::Highest; ++n)
        texts.append(NumberText::twoDigits(n));
    const int cellWidth = Twips::toRect(120, 120, 372, 372).width();
    const Look cellLook{
        Qt::black, Qt::white, QFrame::NoFrame, Qt::AlignLeft | Qt::AlignTop,
        Fonts::fitted(Fonts::design(Fonts::Face::Numbers, 18, true), texts, cellWidth)};
    // The design places them from the panel's inside, within its border.
    const QPoint inside(m_board->frameWidth(), m_board->frameWidth());
    for (int i = 0; i < Draw::Highest; ++i)
        m_cells[i] = createLabel(m_board, QStringLiteral("number(%1)").arg(i),
                                 {120 + 600 * (i / 10), 120 + 360 * (i % 10), 372, 372}, texts[i],
                                 cellLook, inside);
    // Cells in a column overlap a little; the lower number stays in front.
    for (int i = Draw::Highest - 1; i >= 0; --i)
        m_cells[i]->raise();
}

void MainWindow::createCommands(QWidget *client)
{
    m_soundSwitch = Placement::placed(new QCheckBox(QStringLiteral("SOUND"), client),
                                      QStringLiteral("Check1"), {2400, 5160, 852, 252});
    m_soundSwitch->setChecked(true);
    // MS UI Gothic's Latin letters are narrow. IPAPGothic's are wide; the half-width ones of the
    // monospaced Gothic come closest, so "SOUND" fits the box it was designed for.
    m_soundSwitch->setFont(Fonts::design(Fonts::Face::SoundSwitch, 9));
    Fonts::fitControl(m_soundSwitch, m_soundSwitch->width());

    m_closeButton = Placement::placed(new QPushButton(QStringLiteral("CLOSE(&C)"), client),
                                      QStringLiteral("Command1"), {120, 5520, 1572, 492});
    m_startButton = Placement::placed(new QPushButton(QStringLiteral("START(&S)"), client),
                                      QStringLiteral("Command2"), {1680, 5520, 1572, 492});
    for (QPushButton *button : {m_closeButton, m_startButton}) {
        button->setFont(Fonts::design(Fonts::Face::Commands, 10.2, false));
        button->setShortcut(QKeySequence()); // the menu bar answers the access key
        // Enter presses the focused command as Space does.
        button->setAutoDefault(true);
    }
    m_closeButton->raise(); // CLOSE overlaps START and stays in front
    connect(m_closeButton, &QPushButton::clicked, this, &MainWindow::endProgram);
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::start);
}

void MainWindow::start()
{
    setCommandsEnabled(false);
    m_resultLine->setText(QString());
    for (int i = 0; i < Draw::Highest; ++i)
        setCellColour(i, Qt::white);
    m_player->start(Draw::six(*m_random));
}

void MainWindow::showStep(const Sweep::Step &step)
{
    if (step.left != Sweep::NoCell)
        setCellColour(step.left, step.leftDrawn ? Qt::yellow : Qt::white);
    if (step.lit != Sweep::NoCell)
        setCellColour(step.lit, Qt::cyan);
}

void MainWindow::showResult()
{
    m_draws.add(m_player->sweep().ascending());
    m_resultLine->setText(m_player->sweep().result());
    setCommandsEnabled(true);
}

void MainWindow::setCommandsEnabled(bool enabled)
{
    m_startAction->setEnabled(enabled);
    m_closeAction->setEnabled(enabled);
    m_versionAction->setEnabled(enabled);
    m_copyDrawsAction->setEnabled(enabled);
    if (enabled) {
        // START before CLOSE, the reverse of the order they were disabled in.
        m_startButton->setEnabled(true);
        m_closeButton->setEnabled(true);
        // The focus goes back to the command that had it, unless the user has moved it since.
        if (m_sweepFocus.first && focusWidget() == m_sweepFocus.second)
            m_sweepFocus.first->setFocus(Qt::OtherFocusReason);
        m_sweepFocus = {};
        return;
    }
    // A disabled command loses the focus to the next control.
    QWidget *focused = focusWidget();
    m_closeButton->setEnabled(false);
    m_startButton->setEnabled(false);
    m_sweepFocus = {};
    if (focused && focused != focusWidget())
        m_sweepFocus = {focused, focusWidget()};
}

void MainWindow::endProgram()
{
    // Every window goes and no further handler runs: the event loop is left at once.
    QCoreApplication::exit(0);
}

void MainWindow::showAbout()
{
    if (!m_aboutWindow)
        m_aboutWindow = new AboutWindow(this);
    m_aboutWindow->show();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    endProgram();
}

void MainWindow::copyResult()
{
    // Nothing selected: the whole line, which is what the menu's user most likely wants.
    const QString selected = m_resultLine->selectedText();
    QGuiApplication::clipboard()->setText(selected.isEmpty() ? m_resultLine->text() : selected);
}

void MainWindow::selectResult()
{
    m_resultLine->setSelection(0, int(m_resultLine->text().size()));
}

void MainWindow::copyDraws()
{
    // The clipboard alone: on X11 the primary selection stays what the user last selected.
    QGuiApplication::clipboard()->setText(m_draws.text(), QClipboard::Clipboard);
}

void MainWindow::setCellColour(int i, const QColor &colour)
{
    Colours::setText(m_cells[i], colour);
}
