#ifndef ABOUTWINDOW_H
#define ABOUTWINDOW_H

#include <QWidget>

class QLabel;
class QPushButton;

// The About window: what the program is, its terms and the maker's band. OK only hides it;
// closing its frame destroys it, and the next Version makes it anew.
class AboutWindow : public QWidget
{
    Q_OBJECT

public:
    explicit AboutWindow(QWidget *parent = nullptr);

    // The About label's caption, its lines joined by carriage returns.
    QString aboutCaption() const { return m_caption; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QPixmap picture() const;

    QLabel *m_text = nullptr;
    QLabel *m_makerBand = nullptr;
    QLabel *m_picture = nullptr;
    QPushButton *m_okButton = nullptr;
    QString m_caption;
};

#endif
