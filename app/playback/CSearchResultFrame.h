#pragma once

#include "CTitleDialog.h"
#include "DeviceAdapterTypes.h"
#include "RQ_Record_Result_Info.h"
#include "Series_Play_Info_t.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class CPictureButton;
class CSplitter;
class QLabel;
class QScrollArea;
class QTableWidget;
struct DownloadTaskRecord;

// The search result window of the playback page: which device, channel and time span was searched,
// the records found (checkable rows with Play and Download links), playing the checked records in
// the active playback pane and queueing device records for download. Stays on top, not modal.
//
// The frame keeps its own copy of every result it lists, device results as well as local ones: the
// search panels free their arrays when the next search starts, and the rows must outlive that.
// Results therefore arrive by direct calls on the GUI thread and are copied on receipt.
class CSearchResultFrame : public CTitleDialog {
    Q_OBJECT
public:
    // Takes a download task; true when it was accepted (the taker then owns it).
    using TaskSink = std::function<bool(DownloadTaskRecord*)>;

    // Without a sink the tasks go to the parent's CPlayBackDlg::AddDownloadTask.
    explicit CSearchResultFrame(QWidget* parent = nullptr, TaskSink sink = {});
    ~CSearchResultFrame() override;

    // 0 shows the device result (asking the device panel for it), 1 the stored local result.
    void SetQuerySource(int source);
    int QuerySource() const { return m_source; }
    bool SingleCheck() const { return m_singleCheck; }

signals:
    void sig_startfilePlayback(Series_Play_Info_t selection);
    void sig_ShowDevQueryResult();

public slots:
    void slot_onSearched(long deviceId, int channel, QString time, int source);
    void slot_onSelectAll(bool on);
    void slot_onTableCellClick(int row, int column);
    void slot_onMultiChecked(bool on);
    void slot_InsertRecords(RQ_Record_Result_Info result);
    void slot_chanelListChange(long deviceId, int channel, QDateTime start, QDateTime end, int unused);
    void slot_btnPlay(int row);
    void slot_btnDown(int row);
    void slot_PlayAll();
    void slot_DownAll();
    void slot_ClearResult();
    void resizeHeader(int pos, int index);
    void resizeHeader(QList<int>& sizes, bool adjust);
    void resizeHeader(QList<int>& sizes);

protected:
    // Shown or resized, the window fits its columns again: the widths of a fill made while hidden or
    // before the layout settled are not those of the window on screen.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct QueryTexts {
        QString channel;
        QString time;
    };

    void SetupForm();
    // The source label and the Download Selected button of the source shown.
    void ShowSourceControls();
    // Empties the table and lists records (the frame's own copy), with Download links or not.
    void FillTable(const std::vector<RecordFileEntry>* records, bool withDownload);
    // Columns and header labels as wide as the rows' contents.
    void FitColumns();
    // The record of a row, or null.
    const RecordFileEntry* Entry(int row) const;
    bool Checked(int row) const;
    void SetChecked(int row, bool on);
    // The records of the checked rows in row order (row -1), or of the one row.
    std::vector<const RecordFileEntry*> Selection(int row) const;
    // A prompt with OK only under the title "System.Prompt".
    void Prompt(const QString& text);

    TaskSink m_sink;
    // The texts, looked up once.
    QString m_textDevice;
    QString m_textLocal;
    QString m_textPrompt;
    QString m_textSelect;
    QString m_textQueued;
    int m_source = 0;
    bool m_singleCheck = false;
    QueryTexts m_deviceTexts;
    QueryTexts m_localTexts;
    std::vector<RecordFileEntry> m_deviceRecords;
    std::vector<RecordFileEntry> m_localRecords;
    const std::vector<RecordFileEntry>* m_rows = nullptr; // the copy the rows refer to

    QWidget* m_content = nullptr;
    QLabel* m_lbSearch = nullptr;
    QLabel* m_lbSearchSource = nullptr;
    QLabel* m_lbSource = nullptr;
    QLabel* m_lbSearchChn = nullptr;
    QLabel* m_lbChannel = nullptr;
    QLabel* m_lbSearchTime = nullptr;
    QLabel* m_lbTime = nullptr;
    CPictureButton* m_btnSelAll = nullptr;
    CPictureButton* m_btnPlayAll = nullptr;
    CPictureButton* m_btnDownLoad = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* bottom = nullptr;
    CSplitter* m_splitter = nullptr;
    QLabel* m_headerNO = nullptr;
    QLabel* m_headerFile = nullptr;
    QLabel* m_headerPlay = nullptr;
    QTableWidget* m_tableWidget = nullptr;
};
