/*
 * Lays out a dialog with a reason, a read-only output and a row of buttons, then waits for
 * setDetails to fill it. A further setDetails call replaces the texts and the stored action, so
 * one dialog can serve several rows. The action button only signals that stored action; the
 * receiver does the work.
 */
#include "app/frmdetails.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vantelo;

TfrmDetails::TfrmDetails(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmDetails");
    setWindowTitle(tr("Details"));
    resize(640, 400);
    auto* layout = new QVBoxLayout(this);

    // Created without a parent: adding it to the layout makes the dialog its owner.
    LabelReason = new QLabel;
    LabelReason->setObjectName("LabelReason");
    LabelReason->setWordWrap(true);
    LabelReason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(LabelReason);

    MemoOutput = new QPlainTextEdit;
    MemoOutput->setObjectName("MemoOutput");
    MemoOutput->setReadOnly(true);
    // Must follow setReadOnly, which sets these flags itself.
    MemoOutput->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    MemoOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(MemoOutput, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // A button with ActionRole neither accepts nor rejects, so the dialog stays open after a copy.
    ButtonCopy = buttons->addButton(tr("Copy"), QDialogButtonBox::ActionRole);
    ButtonCopy->setObjectName("ButtonCopy");
    ButtonAction = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    ButtonAction->setObjectName("ButtonAction");
    ButtonAction->hide();
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ButtonCopy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(MemoOutput->toPlainText()); });
    connect(ButtonAction, &QPushButton::clicked, this, [this] {
        // Reads m_action at the click, so the latest setDetails call counts. The signal goes out
        // before the dialog closes.
        emit actionRequested(m_action);
        accept();
    });
}

void TfrmDetails::setDetails(const QString& title, const QString& reason, FailureAction action, const QString& output)
{
    setWindowTitle(tr("Details: %1").arg(title));
    LabelReason->setText(reason.isEmpty() ? title : reason);
    MemoOutput->setPlainText(output);
    m_action = action;
    ButtonAction->setText(failureActionText(action));
    ButtonAction->setVisible(action != FailureAction::None);
}
