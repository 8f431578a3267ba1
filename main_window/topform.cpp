#include "topform.h"

#include "about_window/verform.h"
#include "core/draw.h"
#include "core/numbertext.h"
#include "core/twips.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/program.h"
#include "platform/timer.h"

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

const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);
const QColor Cyan(0, 255, 255);
const QColor Yellow(255, 255, 0);
const QColor Orange(255, 128, 0);
const QColor Blue(0, 0, 255);

constexpr char SoundFileName[] = "tamakazu.wav";

constexpr int Sunken = QFrame::WinPanel | QFrame::Sunken;

// How a label of the design looks: its colours, frame, alignment and face.
struct Look
{
    QColor background;
    QColor text;
    int frame;
    Qt::Alignment alignment;
    QFont font;
};

// A label as the design gives it: named, placed in twips, in its look.
QLabel *createLabel(QWidget *parent, const QString &name, const QRect &twips, const QString &text,
                    const Look &look)
{
    auto *label = Controls::placed(new QLabel(text, parent), name, twips);
    Controls::setColours(label, look.background, look.text);
    label->setFrameStyle(look.frame);
    label->setAlignment(look.alignment);
    label->setFont(look.font);
    return label;
}

} // namespace

topform::topform(std::unique_ptr<RandomSource> random, Mod1::PlaySoundFunction playSound,
                 QWidget *parent)
    : QMainWindow(parent), m_random(std::move(random)), m_playSound(std::move(playSound))
{
    createControls();
    Form_Load();
}

topform::~topform() = default;

void topform::createControls()
{
    setObjectName(QStringLiteral("topform"));
    setWindowTitle(QStringLiteral("タマカズ Ver1.0"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // Top-level commands without submenus. The buttons below share their access keys; the menu
    // bar alone answers them, or Alt+S would only move the focus between the two.
    menuBar()->setNativeMenuBar(false);
    menu2 = menuBar()->addAction(QStringLiteral("CLOSE(&C)"));
    menu1 = menuBar()->addAction(QStringLiteral("START(&S)"));
    menu3 = menuBar()->addAction(QStringLiteral("Version(&V)"));
    menu1->setObjectName(QStringLiteral("menu1"));
    menu2->setObjectName(QStringLiteral("menu2"));
    menu3->setObjectName(QStringLiteral("menu3"));
    connect(menu1, &QAction::triggered, this, &topform::menu1_Click);
    connect(menu2, &QAction::triggered, this, &topform::menu2_Click);
    connect(menu3, &QAction::triggered, this, &topform::menu3_Click);

    auto *client = new QWidget(this);
    client->setFixedSize(Twips::toSize(3384, 6132));
    // All three commands in view, without the overflow button, whatever face the system has.
    Fonts::fitControl(menuBar(), client->width());
    // The form's default face is the Japanese system's UI font at 9 pt.
    client->setFont(Fonts::design(QStringLiteral("MS UI Gothic"), 9, false));
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Centred both ways: top-aligned, the Gothic face's glyphs sit low enough to be clipped.
    Label3 = createLabel(client, QStringLiteral("Label3"), {120, 120, 3132, 252},
                         QStringLiteral("タマカズ Ver1.0"),
                         {QApplication::palette().color(QPalette::HighlightedText), Blue, Sunken,
                          Qt::AlignCenter, Fonts::design(QStringLiteral("MS UI Gothic"), 9, true)});

    const QFont resultFace = Fonts::design(QStringLiteral("Times New Roman"), 16.2, true);
    Label2 = createLabel(client, QStringLiteral("Label2"), {120, 480, 3132, 492}, QString(),
                         {Black, Orange, Sunken, Qt::AlignHCenter | Qt::AlignTop, resultFace});
    // Room for the widest result, in a fallback face too.
    Label2->setFont(Fonts::fitted(resultFace, {QStringLiteral("38  39  40  41  42  43")},
                                  Label2->contentsRect().width()));
    // Its name is its text, so a screen reader hears the result when the text changes.
    Label2->setAccessibleDescription(QStringLiteral("Result"));
    // The drawn numbers are there to be copied: selected with the mouse (a double-click takes
    // one number), copied from the context menu. The mouse alone, so Tab still skips it.
    Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // QLabel offers no menu of its own for plain text here; these are the usual two.
    auto *copy = new QAction(QStringLiteral("&Copy"), Label2);
    copy->setObjectName(QStringLiteral("copyResult"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &topform::copyResult);
    auto *selectAll = new QAction(QStringLiteral("Select &All"), Label2);
    selectAll->setObjectName(QStringLiteral("selectResult"));
    connect(selectAll, &QAction::triggered, this, &topform::selectResult);
    Label2->addActions({copy, selectAll});
    Label2->setContextMenuPolicy(Qt::ActionsContextMenu);

    Picture1
        = Controls::placed(new QFrame(client), QStringLiteral("Picture1"), {120, 1080, 3132, 3972});
    Controls::setColours(Picture1, Black, White);
    Picture1->setFrameStyle(Sunken);
    Picture1->setFocusPolicy(Qt::StrongFocus);
    Picture1->setAccessibleName(QStringLiteral("01-43"));

    const Look cellLook{Black, White, QFrame::NoFrame, Qt::AlignLeft | Qt::AlignTop,
                        Fonts::design(QStringLiteral("ＭＳ ゴシック"), 18, true)};
    const int inset = Picture1->frameWidth();
    for (int i = 0; i < Draw::Highest; ++i) {
        number[i] = createLabel(Picture1, QStringLiteral("number(%1)").arg(i),
                                {120 + 600 * (i / 10), 120 + 360 * (i % 10), 372, 372},
                                NumberText::twoDigits(i + 1), cellLook);
        // The design places them from the panel's inside, within its border.
        number[i]->move(number[i]->pos() + QPoint(inset, inset));
    }
    // Cells in a column overlap a little; the lower number stays in front.
    for (int i = Draw::Highest - 1; i >= 0; --i)
        number[i]->raise();

    Check1 = Controls::placed(new QCheckBox(QStringLiteral("SOUND"), client),
                              QStringLiteral("Check1"), {2400, 5160, 852, 252});
    Check1->setChecked(true);
    // MS UI Gothic's Latin letters are narrow. IPAPGothic's are wide; the half-width ones of the
    // monospaced Gothic come closest, so "SOUND" fits the box it was designed for.
    Check1->setFont(Fonts::design(QStringLiteral("ＭＳ ゴシック"), 9));
    Fonts::fitControl(Check1, Check1->width());

    Command1 = Controls::placed(new QPushButton(QStringLiteral("CLOSE(&C)"), client),
                                QStringLiteral("Command1"), {120, 5520, 1572, 492});
    Command2 = Controls::placed(new QPushButton(QStringLiteral("START(&S)"), client),
                                QStringLiteral("Command2"), {1680, 5520, 1572, 492});
    for (QPushButton *button : {Command1, Command2}) {
        button->setFont(Fonts::design(QStringLiteral("Verdana"), 10.2, false));
        button->setShortcut(QKeySequence()); // the menu bar answers the access key
        // Enter presses the focused command as Space does.
        button->setAutoDefault(true);
    }
    Command1->raise(); // CLOSE overlaps START and stays in front
    connect(Command1, &QPushButton::clicked, this, &topform::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &topform::Command2_Click);

    setTabOrder(Picture1, Command2);
    setTabOrder(Command2, Command1);
    setTabOrder(Command1, Check1);
    Picture1->setFocus();

    Timer1 = new Timer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(300);
    connect(Timer1, &Timer::tick, this, &topform::Timer1_Timer);
}

void topform::Form_Load()
{
    m_random->reseed();
    Timer1->setInterval(50); // the sweep's pace, in place of the design's 300 ms on purpose
    Label2->setText(QString());
    // The board leaves its design face for this one on purpose, at the designed size and
    // weight; smaller where a fallback face is wider.
    QStringList texts;
    for (QLabel *cell : number)
        texts.append(cell->text());
    const QFont designed = number[0]->font();
    const QFont face = Fonts::fitted(
        Fonts::design(QStringLiteral("Times New Roman"), designed.pointSizeF(), designed.bold()),
        texts, number[0]->width());
    for (int i = 0; i < Draw::Highest; ++i) {
        number[i]->setFont(face);
        setCellColour(i, White);
    }
}

void topform::Command1_Click()
{
    Program::end();
}

void topform::Command2_Click()
{
    menu1->setEnabled(false);
    menu2->setEnabled(false);
    menu3->setEnabled(false);
    // A disabled command loses the focus to the next control; it gets it back when the sweep
    // ends, unless the user has moved it meanwhile.
    QWidget *focused = focusWidget();
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    m_sweepFocus = {};
    if (focused && focused != focusWidget())
        m_sweepFocus = {focused, focusWidget()};
    List1.clear();
    Label2->setText(QString());
    for (int i = 0; i < Draw::Highest; ++i)
        setCellColour(i, White);

    const Draw::Numbers drawn = Draw::six(*m_random);
    for (int k = 0; k < Draw::Count; ++k) {
        SelNum[k] = NumberText::twoDigits(drawn[k]);
        List1.addItem(SelNum[k]);
    }
    Timer1->setEnabled(true);
}

void topform::Timer1_Timer()
{
    const int c = NumberText::toInteger(Label1);
    if (Check1->isChecked())
        m_playSound(SoundFileName, nullptr, Mod1::SND_FILENAME | Mod1::SND_ASYNC);

    if (c == Draw::Highest) {
        setCellColour(Draw::Highest - 1, White);
        markIfDrawn(c - 1);
        Label1 = QStringLiteral("0");
        Timer1->setEnabled(false);
        Label2->setText(List1.items().join(QStringLiteral("  ")));
        menu1->setEnabled(true);
        menu2->setEnabled(true);
        menu3->setEnabled(true);
        // START before CLOSE: the reverse of the order they were disabled in, as designed.
        Command2->setEnabled(true);
        Command1->setEnabled(true);
        if (m_sweepFocus.first && focusWidget() == m_sweepFocus.second)
            m_sweepFocus.first->setFocus(Qt::OtherFocusReason);
        m_sweepFocus = {};
    } else {
        if (c > 0)
            setCellColour(c - 1, White);
        setCellColour(c, Cyan);
        Label1 = NumberText::signedForm(c + 1);
        if (c > 0)
            markIfDrawn(c - 1);
    }
}

void topform::menu1_Click()
{
    Command2_Click();
}

void topform::menu2_Click()
{
    Command1_Click();
}

void topform::menu3_Click()
{
    if (!m_verform)
        m_verform = new verform(this);
    m_verform->show();
}

void topform::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        m_placed = true;
        Controls::centreOnScreen(this);
    }
    QMainWindow::showEvent(event);
}

void topform::closeEvent(QCloseEvent *event)
{
    event->accept();
    Command1_Click();
}

void topform::copyResult()
{
    // Nothing selected: the whole line, which is what the menu's user most likely wants.
    const QString selected = Label2->selectedText();
    QGuiApplication::clipboard()->setText(selected.isEmpty() ? Label2->text() : selected);
}

void topform::selectResult()
{
    Label2->setSelection(0, int(Label2->text().size()));
}

void topform::setCellColour(int i, const QColor &colour)
{
    Controls::setTextColour(number[i], colour);
}

void topform::markIfDrawn(int i)
{
    for (int k = 0; k < Draw::Count; ++k) {
        if (number[i]->text() == List1.item(k))
            setCellColour(i, Yellow);
    }
}
