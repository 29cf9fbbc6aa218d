#pragma once
// "Download Part…" of a row: the start and the end of the part of its video to save, as h:mm:ss
// (or m:ss, or seconds). OK is refused while a time cannot be read, the start is not before
// the end or the end lies beyond the video's length (where it is known), and the dialog says why.
// Both times left empty: the whole video.
#include <QDialog>

#include "tool/commands.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;

class TfrmPart : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPart(QWidget* parent = nullptr);

    QLineEdit* EditStart = nullptr;
    QLineEdit* EditEnd = nullptr;
    QLabel* LabelLength = nullptr;  // the video's length, or that it is not known
    QLabel* LabelProblem = nullptr; // why OK is refused; empty when it is not
    QDialogButtonBox* Buttons = nullptr;

    // The row's title, its part (not set: empty times) and the video's length in seconds (-1 when
    // it is not known).
    void setRow(const QString& title, const vantelo::VideoPart& part, int lengthSeconds);
    // The part the times give; not set for the whole video. Only meaningful while problem() is empty.
    vantelo::VideoPart part() const;
    // Why the times are not taken, in plain words; empty when they are.
    QString problem() const;

    void accept() override;

private:
    void check();
    int m_length = -1;
};
