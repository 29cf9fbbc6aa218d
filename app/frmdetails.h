#pragma once
// "Show Details…" of a row: why its download failed and the whole output of the tool's last
// lookup and download, selectable, with a button that copies it. Where the reason names what
// the user can do, a button does it.
#include <QDialog>

#include "downloads/failurereason.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmDetails : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDetails(QWidget* parent = nullptr);

    QLabel* LabelReason = nullptr;
    QPlainTextEdit* MemoOutput = nullptr;
    QPushButton* ButtonCopy = nullptr;
    QPushButton* ButtonAction = nullptr; // hidden unless the reason names an action

    // The row's title, its reason (empty for none), the action it names and the output text.
    void setDetails(const QString& title, const QString& reason, vantelo::FailureAction action, const QString& output);
    vantelo::FailureAction action() const { return m_action; }

signals:
    void actionRequested(vantelo::FailureAction action);

private:
    vantelo::FailureAction m_action = vantelo::FailureAction::None;
};
