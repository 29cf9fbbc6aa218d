/*
 * Builds the history window and turns its controls into calls on the model, calls on the store, or
 * signals for the owner. Typing or choosing a filter goes through search() to the model, which
 * empties itself and asks the store for a first page. Remove and Clear go to the store, whose
 * changed signal makes the model reload, so no command edits the table itself. Open and Show in
 * Folder work on the current row, Add Again and Remove on all selected rows. Each change of
 * selection, current row or model runs refreshButtons().
 */
#include "history/ui/frmhistory.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include "history/historystore.h"
#include "history/ui/historymodel.h"

using namespace vantelo;

TfrmHistory::TfrmHistory(HistoryStore& store, QWidget* parent) : QWidget(parent, Qt::Window), m_store(store)
{
    setObjectName("frmHistory");
    setWindowTitle(tr("History"));
    resize(720, 480);
    // No is the default button, so pressing Enter at once forgets nothing. setQuestion() can
    // replace this function.
    m_ask = [this](const QString& question) {
        return QMessageBox::question(this, tr("History"), question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    // Gives an empty string when the user cancels, which ExportClick() takes as the end of it.
    m_chooseSave = [this](const QString& title, const QString& file) {
        return QFileDialog::getSaveFileName(this, title, file, tr("CSV files (*.csv)"));
    };

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    EditSearch = new QLineEdit;
    EditSearch->setObjectName("EditSearch");
    EditSearch->setPlaceholderText(tr("Search titles and addresses"));
    EditSearch->setClearButtonEnabled(true);
    EditSearch->setAccessibleName(tr("Search"));
    EditSearch->setAccessibleDescription(tr("Shows the downloads whose title or address holds every word typed"));
    top->addWidget(EditSearch, 1);
    ComboFilter = new QComboBox;
    ComboFilter->setObjectName("ComboFilter");
    // Each item carries its filter as data, so search() depends neither on the order of the items
    // nor on their translated text.
    ComboFilter->addItem(tr("All"), static_cast<int>(HistoryFilter::All));
    ComboFilter->addItem(tr("Done"), static_cast<int>(HistoryFilter::Done));
    ComboFilter->addItem(tr("Failed"), static_cast<int>(HistoryFilter::Failed));
    ComboFilter->setAccessibleName(tr("Show"));
    ComboFilter->setAccessibleDescription(tr("Shows all downloads, the finished ones or the failed ones"));
    top->addWidget(ComboFilter);
    outer->addLayout(top);

    Model = new HistoryModel(m_store, this);
    Model->setObjectName("Model");
    Table = new QTableView;
    Table->setObjectName("Table");
    // Sets up the table's selection model too. The connections to selectionModel() below are to
    // this one, so they must come after this line, and another setModel() would need them made
    // again.
    Table->setModel(Model);
    // selectedRows() counts a row only when all its columns are selected, so whole rows must be
    // selected for Remove and Add Again to find them.
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then moves on to the buttons instead of going from cell to cell.
    Table->setTabKeyNavigation(false);
    Table->verticalHeader()->hide();
    Table->horizontalHeader()->setSectionResizeMode(HistoryModel::TitleColumn, QHeaderView::Stretch);
    for (int column : {HistoryModel::DateColumn, HistoryModel::SizeColumn, HistoryModel::OutcomeColumn})
        Table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    Table->setAccessibleName(tr("Downloads"));
    Table->setAccessibleDescription(tr("The downloads that ended, newest first, with their date, size and outcome"));
    outer->addWidget(Table, 1);

    LabelStatus = new QLabel;
    LabelStatus->setObjectName("LabelStatus");
    LabelStatus->setWordWrap(true);
    outer->addWidget(LabelStatus);

    auto* buttons = new QHBoxLayout;
    // Adds the buttons from left to right in the order of the calls. The stretch between them
    // keeps Clear and Export apart at the right edge.
    auto button = [&](const QString& text, const char* name, const QString& description) {
        auto* b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleDescription(description);
        buttons->addWidget(b);
        return b;
    };
    ButtonOpen = button(tr("Open"), "ButtonOpen", tr("Opens the downloaded file"));
    ButtonShowInFolder = button(tr("Show in Folder"), "ButtonShowInFolder", tr("Shows the file's folder"));
    ButtonAddAgain =
        button(tr("Add Again"), "ButtonAddAgain", tr("Puts the selected downloads back into the list of videos"));
    ButtonRemove = button(tr("Remove from History"), "ButtonRemove", tr("Forgets the selected downloads"));
    buttons->addStretch(1);
    ButtonClear = button(tr("Clear History…"), "ButtonClear", tr("Forgets every download"));
    ButtonExport = button(tr("Export…"), "ButtonExport", tr("Writes the downloads shown to a CSV file"));
    outer->addLayout(buttons);

    connect(EditSearch, &QLineEdit::textChanged, this, &TfrmHistory::search);
    connect(ComboFilter, &QComboBox::currentIndexChanged, this, &TfrmHistory::search);
    connect(ButtonOpen, &QPushButton::clicked, this, &TfrmHistory::OpenClick);
    connect(ButtonShowInFolder, &QPushButton::clicked, this, &TfrmHistory::ShowInFolderClick);
    connect(ButtonAddAgain, &QPushButton::clicked, this, &TfrmHistory::AddAgainClick);
    connect(ButtonRemove, &QPushButton::clicked, this, &TfrmHistory::RemoveClick);
    connect(ButtonClear, &QPushButton::clicked, this, &TfrmHistory::ClearClick);
    connect(ButtonExport, &QPushButton::clicked, this, &TfrmHistory::ExportClick);
    // Enter or a double click on a row comes here even while ButtonOpen is disabled, so
    // OpenClick() has to cope with a missing file.
    connect(Table, &QTableView::activated, this, &TfrmHistory::OpenClick);
    // Delete forgets the selected downloads while the table has the focus.
    auto* remove = new QShortcut(QKeySequence::Delete, Table, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &TfrmHistory::RemoveClick);
    auto* close = new QShortcut(QKeySequence::Close, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    // Both signals are needed: Add Again and Remove follow the selection, Open and Show in Folder
    // the current row, and either can change without the other.
    connect(Table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmHistory::refreshButtons);
    connect(Table->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmHistory::refreshButtons);
    // A reset clears the selection without a selectionChanged, so without this the buttons would
    // stay enabled over an empty table.
    connect(Model, &QAbstractItemModel::modelReset, this, &TfrmHistory::refreshButtons);
    // What changes while the window is open shows at once.
    connect(&m_store, &HistoryStore::changed, Model, &HistoryModel::reload);
    setTabOrder(EditSearch, ComboFilter);
    setTabOrder(ComboFilter, Table);
    // Asks for the first page. The reset it causes also gives the buttons their first state, so it
    // comes after the connections.
    search();
}

void TfrmHistory::search()
{
    // Runs at each keystroke. Answers to earlier texts may still be on their way, and the model
    // drops them.
    Model->setQuery({EditSearch->text(), static_cast<HistoryFilter>(ComboFilter->currentData().toInt())});
}

QList<int> TfrmHistory::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : Table->selectionModel()->selectedRows())
        rows << index.row();
    // The selection lists its rows in no promised order. Sorted, they follow the table from top to
    // bottom, and so do the addresses Add Again hands over.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString TfrmHistory::currentFile() const
{
    // The current row and not the selection: with three rows selected, only the one last moved to
    // counts. Without a current row this is -1.
    const int row = Table->currentIndex().row();
    if (row < 0 || row >= Model->rowCount())
        return {};
    const HistoryEntry& e = Model->entry(row);
    // Looks at the disk on each call. If the converted file was deleted and the saved one is still
    // there, the saved one is given; a folder of that name does not count.
    for (const QString& file : {e.convertedFile, e.savedFile})
        if (!file.isEmpty() && QFileInfo(file).isFile())
            return file;
    return {};
}

void TfrmHistory::refreshButtons()
{
    const bool selected = !selectedRows().isEmpty();
    // True only for this moment. The file can go while the row stays current, so the click
    // handlers ask again.
    const bool file = !currentFile().isEmpty();
    ButtonOpen->setEnabled(file);
    ButtonShowInFolder->setEnabled(file);
    ButtonAddAgain->setEnabled(selected);
    ButtonRemove->setEnabled(selected);
}

void TfrmHistory::OpenClick()
{
    const QString file = currentFile();
    if (file.isEmpty()) {
        LabelStatus->setText(tr("The file is no longer there."));
        return;
    }
    emit openWanted(file);
}

void TfrmHistory::ShowInFolderClick()
{
    const QString file = currentFile();
    if (!file.isEmpty())
        emit folderWanted(QFileInfo(file).absolutePath());
}

void TfrmHistory::AddAgainClick()
{
    QStringList addresses;
    // An address downloaded more than once is handed over once, at its first place: rows A, B, A
    // give A, B.
    for (int row : selectedRows())
        if (!addresses.contains(Model->entry(row).address))
            addresses << Model->entry(row).address;
    if (!addresses.isEmpty())
        emit addAgainWanted(addresses);
}

void TfrmHistory::RemoveClick()
{
    // Ids and not row numbers, because the store works later and the rows may have moved by then.
    QList<qint64> ids;
    for (int row : selectedRows())
        ids << Model->entry(row).id;
    if (!ids.isEmpty())
        m_store.remove(ids);
}

void TfrmHistory::ClearClick()
{
    // Calling an empty std::function throws, so one is tested for first. Without a question
    // nothing is cleared.
    if (m_ask && m_ask(tr("Forget every download in the history? The files stay.")))
        m_store.clear();
}

void TfrmHistory::ExportClick()
{
    // A missing chooser counts as cancelled.
    const QString path =
        m_chooseSave ? m_chooseSave(tr("Export History"), QDir::homePath() + "/History.csv") : QString();
    if (path.isEmpty())
        return;
    // The store gets the query, not the rows loaded so far. The answer comes later, so the path is
    // captured by value, and the window is the context: once it is gone, the callback is not run.
    m_store.exportCsv(path, Model->query(), this, [this, path](const Status& written) {
        LabelStatus->setText(written ? tr("The history was exported to %1.").arg(path) : written.error());
    });
}
