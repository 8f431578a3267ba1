#ifndef ABOUTWINDOW_H
#define ABOUTWINDOW_H

#include <QDialog>

class QLabel;
class QPushButton;

// The About window, a modal dialog: what the program is, its terms and the maker's band. OK
// only hides it; closing its frame destroys it, and the next Version makes it anew. Esc does
// nothing.
class AboutWindow : public QDialog
{
    Q_OBJECT

public:
    explicit AboutWindow(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPixmap picture() const;

    QLabel *m_text = nullptr;
    QLabel *m_makerBand = nullptr;
    QLabel *m_picture = nullptr;
    QPushButton *m_okButton = nullptr;
};

#endif
