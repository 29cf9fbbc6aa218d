#pragma once
// The row menu: right click on a row, or the context-menu key on the current row. It owns the menu,
// its commands over the rows it was opened on, and the details window of a row.
#include <QList>
#include <QObject>
#include <QPoint>

class TFrmMain;
class TfrmDetails;

namespace vantelo {

class RowMenu : public QObject
{
    Q_OBJECT
public:
    // Opens on the window's list.
    explicit RowMenu(TFrmMain& window);

    TfrmDetails* frmDetails = nullptr; // while a row's details are shown

    // Shows the menu for the row at `pos` in the list's viewport, or for the current row.
    void popup(const QPoint& pos);
    // The rows a menu opened on `rowId` acts on: every selected row when it is one of them, else
    // the row alone.
    QList<quint64> RowsForMenu(quint64 rowId) const;

    void PauseRows(const QList<quint64>& rowIds);
    void ResumeRows(const QList<quint64>& rowIds);
    void RemoveRows(const QList<quint64>& rowIds);
    void RetryRows(const QList<quint64>& rowIds);
    void DownloadRowAnyway(quint64 rowId);
    void ConvertRow(quint64 rowId);
    void ShowRowInFolder(quint64 rowId);
    void CopyRowAddress(quint64 rowId);
    void ShowRowDetails(quint64 rowId);
    // "Download Part…": asks for the part of the row's video to save.
    void DownloadRowPart(quint64 rowId);

private:
    TFrmMain& m_window;
};

} // namespace vantelo
