/*
 * Turns two typed times into a part of a video and keeps OK disabled while they do not make one.
 * setRow fills the boxes and notes the length; after that every change of text runs check, which
 * shows what problem() says and sets the button by it. accept asks once more before closing, and
 * part() then gives the result. Times are whole texts in the boxes and seconds everywhere else,
 * with clockSeconds and clockText converting between them.
 */
#include "app/frmpart.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/text.h"

using namespace vantelo;

TfrmPart::TfrmPart(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmPart");
    setWindowTitle(tr("Download Part"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto edit = [](const char* name, const QString& accessible) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        e->setPlaceholderText(tr("h:mm:ss"));
        e->setAccessibleName(accessible);
        return e;
    };
    EditStart = edit("EditStart", tr("Start of the part"));
    EditEnd = edit("EditEnd", tr("End of the part"));
    auto* startLabel = new QLabel(tr("&Start:"));
    startLabel->setBuddy(EditStart);
    auto* endLabel = new QLabel(tr("&End:"));
    endLabel->setBuddy(EditEnd);
    form->addRow(startLabel, EditStart);
    form->addRow(endLabel, EditEnd);

    LabelLength = new QLabel;
    LabelLength->setObjectName("LabelLength");
    LabelLength->setWordWrap(true);
    layout->addWidget(LabelLength);
    LabelProblem = new QLabel;
    LabelProblem->setObjectName("LabelProblem");
    LabelProblem->setWordWrap(true);
    LabelProblem->setAccessibleName(tr("Why the part is not taken"));
    layout->addWidget(LabelProblem);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &TfrmPart::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(EditStart, &QLineEdit::textChanged, this, &TfrmPart::check);
    connect(EditEnd, &QLineEdit::textChanged, this, &TfrmPart::check);
    // Brings label and button into line with the empty boxes, as no textChanged has fired yet.
    check();
}

// The length has to be stored before the boxes are filled, because setText runs check at once.
void TfrmPart::setRow(const QString& title, const VideoPart& part, int lengthSeconds)
{
    setWindowTitle(tr("Download Part: %1").arg(title));
    m_length = lengthSeconds;
    LabelLength->setText(lengthSeconds >= 0
                             ? tr("The video is %1 long.").arg(clockText(lengthSeconds))
                             : tr("The video's length is not known: any end is taken. Leave both times empty "
                                  "for the whole video."));
    EditStart->setText(part.isSet() ? clockText(part.start) : QString());
    EditEnd->setText(part.isSet() ? clockText(part.end) : QString());
    // Needed even so: if the texts did not change, no signal came, though the length may have.
    check();
}

// Two empty boxes and an unreadable time both give an unset part; problem() tells them apart.
VideoPart TfrmPart::part() const
{
    const auto start = clockSeconds(EditStart->text());
    const auto end = clockSeconds(EditEnd->text());
    if (!start || !end)
        return {};
    return {*start, *end};
}

QString TfrmPart::problem() const
{
    const QString startText = EditStart->text().trimmed();
    const QString endText = EditEnd->text().trimmed();
    if (startText.isEmpty() && endText.isEmpty())
        return {};
    // An empty result means unreadable, so both are tested before they are compared.
    const auto start = clockSeconds(startText);
    const auto end = clockSeconds(endText);
    if (!start)
        return startText.isEmpty() ? tr("Enter the start.")
                                   : tr("The start is not a time such as 1:02:03, 2:05 or 75.");
    if (!end)
        return endText.isEmpty() ? tr("Enter the end.") : tr("The end is not a time such as 1:02:03, 2:05 or 75.");
    // Equal times are refused too, as the part would be empty.
    if (*start >= *end)
        return tr("The start must come before the end.");
    // An end equal to the length is allowed: with 75 seconds, 1:15 passes and 1:16 does not.
    if (m_length >= 0 && *end > m_length)
        return tr("The end lies beyond the video's length (%1).").arg(clockText(m_length));
    return {};
}

void TfrmPart::check()
{
    const QString why = problem();
    LabelProblem->setText(why);
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(why.isEmpty());
}

// Stays open while a problem remains, whichever way accept was called.
void TfrmPart::accept()
{
    check();
    if (!problem().isEmpty())
        return;
    QDialog::accept();
}
