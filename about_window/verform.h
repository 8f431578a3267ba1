#ifndef VERFORM_H
#define VERFORM_H

#include <QWidget>

class QLabel;
class QPushButton;

// The About window: what the program is, its terms and the maker's band. OK only hides it;
// closing its frame destroys it, and the next Version makes it anew.
class verform : public QWidget
{
    Q_OBJECT

public:
    explicit verform(QWidget *parent = nullptr);

    // The About label's caption, its lines joined by carriage returns.
    QString aboutCaption() const { return m_caption; }

public slots:
    void Form_Load();
    void Command1_Click();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void createControls();
    QPixmap picture() const;

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Image1 = nullptr;
    QPushButton *Command1 = nullptr;
    QString m_caption;
};

#endif
