#pragma once
// The "History" window: the downloads that ended, newest first, searched as the user types and
// filtered to All, Done or Failed, with Open, Show in Folder, Add Again, Remove from History,
// Clear History (asked first) and Export (CSV). It only wires: the entries come from the store
// through its model, and opening a file or adding an address again is its owner's work.

#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vantelo {
class HistoryModel;
class HistoryStore;
} // namespace vantelo

class TfrmHistory : public QWidget
{
    Q_OBJECT
public:
    TfrmHistory(vantelo::HistoryStore& store, QWidget* parent = nullptr);

    QLineEdit* EditSearch = nullptr;
    QComboBox* ComboFilter = nullptr; // All, Done, Failed
    QTableView* Table = nullptr;
    QLabel* LabelStatus = nullptr; // what the last command did, when it needs saying
    QPushButton* ButtonOpen = nullptr;
    QPushButton* ButtonShowInFolder = nullptr;
    QPushButton* ButtonAddAgain = nullptr;
    QPushButton* ButtonRemove = nullptr;
    QPushButton* ButtonClear = nullptr;
    QPushButton* ButtonExport = nullptr;
    vantelo::HistoryModel* Model = nullptr;

    // Seams: the question before Clear History (true: clear), and the file Export writes
    // (empty: cancelled).
    void setQuestion(std::function<bool(const QString& question)> ask) { m_ask = std::move(ask); }
    void setSaveChooser(std::function<QString(const QString& title, const QString& file)> choose)
    {
        m_chooseSave = std::move(choose);
    }

    void OpenClick();
    void ShowInFolderClick();
    void AddAgainClick();
    void RemoveClick();
    void ClearClick();
    void ExportClick();

signals:
    // A file to open, a folder to show, addresses to put back into the list.
    void openWanted(const QString& path);
    void folderWanted(const QString& folder);
    void addAgainWanted(const QStringList& addresses);

private:
    void search();
    void refreshButtons();
    QList<int> selectedRows() const;
    // The file of the current entry: its converted file if that is there, else its saved file.
    QString currentFile() const;

    vantelo::HistoryStore& m_store;
    std::function<bool(const QString&)> m_ask;
    std::function<QString(const QString&, const QString&)> m_chooseSave;
};
