// The history window: the table of the history store, which grows while it
// is open as this or any other process records events.
#pragma once

#include "log/history/history.h"
#include "ui/report_list.h"

#include <QTimer>
#include <QWidget>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

class bvMetaLogDialog : public QWidget, public bvReportViewOwner {
    Q_OBJECT
public:
    explicit bvMetaLogDialog(QWidget* parent = nullptr);
    ~bvMetaLogDialog() override;

    bvReportRow Row(int row) override;
    std::vector<int> SortRows(int column, bool ascending,
                              const std::vector<int>& selectedRows) override;

    bvReportViewControl& List() { return *list_; }
    int EntryCount() const { return static_cast<int>(entries_.size()); }
    // Looks for entries that another process wrote since the last look.
    void CheckStore();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Append(const bvxMetaLogEntry& entry);
    void SetStayOnTop(bool on);

    using Key = std::tuple<std::int64_t, std::u16string, std::u16string, std::u16string>;
    static Key KeyOf(const bvxMetaLogEntry& entry) {
        return {entry.time, entry.event, entry.profile, entry.logFile};
    }
    bvReportViewControl* list_;
    std::vector<bvxMetaLogEntry> entries_;
    std::set<Key> known_;
    std::unique_ptr<bvxMetaLog> metaLog_;
    QTimer storeCheck_;
    bool stayOnTop_ = false;
};

// The one history window of the process.
bvMetaLogDialog* HistoryWindow();
void CloseHistoryWindow();
