#pragma once

#include "server/serveraccess.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

// The entries ordered by name for the choice, case-insensitively in German order; entries
// with equal names keep their server order.
QList<MandantEntry> sortedMandanten(QList<MandantEntry> entries);

// The name a chosen entry stands for: a " (Default)" mark and everything after it removed,
// then blanks and control characters at both ends.
QString stripDefaultMark(const QString &name);

// The client a chosen entry stands for: the first in server order with exactly the chosen
// entry's name, so clients of equal names resolve alike.
MandantEntry mandantFor(const QList<MandantEntry> &serverOrder, const MandantEntry &chosen);

// "Auswahl des aktiven Mandanten": lets the user pick the client to work with.
class TfrmMandantenAuswahl : public QDialog
{
    Q_OBJECT

public:
    struct Choice
    {
        QString name;   // stripDefaultMark() of the chosen entry
        QString number; // the client's number
    };

    explicit TfrmMandantenAuswahl(QWidget *parent = nullptr);

    // Shows `mandanten` (in server order) sorted by name and returns the chosen client, or
    // nothing when the dialog was cancelled.
    static std::optional<Choice> Execute(QWidget *parent, const QList<MandantEntry> &mandanten);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateVerwenden();
    void confirm();
    bool handleKey(QKeyEvent *event);
    void placeControls();
    QLabel *m_infoLabel = nullptr;
    QListWidget *m_clientList = nullptr;
    QPushButton *m_useButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
