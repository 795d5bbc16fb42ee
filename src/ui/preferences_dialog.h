// The preferences dialog: a tree of pages on the left, the chosen page under
// its heading on the right. The pages show the process's preferences; OK
// writes them back and hands them to the layers below, while Reset acts at
// once. The drive and share mappings are saved on OK too, not only at exit:
// scheduled runs are other processes and read them from the settings.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class bvPreferences;

// The profile window's command that opens the dialog.
inline constexpr int kCommandPreferences = 32782;

// One page of the dialog.
class bvPreferencePage : public QWidget {
    Q_OBJECT
public:
    bvPreferencePage(const QString& title, const QString& heading, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& heading() const { return heading_; }

    // Shows the preferences in the controls.
    virtual void load(const bvPreferences& preferences) = 0;
    // Why the controls cannot be taken as they are (the culprit is selected),
    // or empty.
    virtual QString check() { return {}; }
    // Writes the controls into the preferences.
    virtual void store(bvPreferences& preferences) const = 0;

private:
    QString title_;
    QString heading_;
};

class bvprefxGeneral : public bvPreferencePage {
    Q_OBJECT
public:
    explicit bvprefxGeneral(QWidget* parent = nullptr);
    void load(const bvPreferences& preferences) override;
    void store(bvPreferences& preferences) const override;

private:
    QLineEdit* recentFiles_;
    QLineEdit* destinations_;
    std::array<QCheckBox*, 4> checks_{};
};

class bvprefxLogColors : public bvPreferencePage {
    Q_OBJECT
public:
    explicit bvprefxLogColors(QWidget* parent = nullptr);
    void load(const bvPreferences& preferences) override;
    void store(bvPreferences& preferences) const override;

private:
    void showColors();
    void chooseColor();

    QListWidget* list_;
    std::array<std::uint32_t, 7> colors_{};
};

class bvprefxMetaLog : public bvPreferencePage {
    Q_OBJECT
public:
    explicit bvprefxMetaLog(QWidget* parent = nullptr);
    void load(const bvPreferences& preferences) override;
    void store(bvPreferences& preferences) const override;

private:
    QLineEdit* maxEntries_;
    QLineEdit* maxDays_;
};

class bvprefxOmittedFiles : public bvPreferencePage {
    Q_OBJECT
public:
    explicit bvprefxOmittedFiles(QWidget* parent = nullptr);
    void load(const bvPreferences& preferences) override;
    void store(bvPreferences& preferences) const override;

    // "&Add  >>" with a path, as the browse buttons do.
    void add(const QString& text);
    // "<<  &Remove".
    void removeSelected();

private:
    void browse(bool folders);
    void updateButtons();

    QLineEdit* edit_;
    QListWidget* list_;
    QPushButton* add_;
    QPushButton* remove_;
};

// This computer's drive letters and shares: which folder each stands for.
class bvprefxDrives : public bvPreferencePage {
    Q_OBJECT
public:
    explicit bvprefxDrives(QWidget* parent = nullptr);
    void load(const bvPreferences& preferences) override;
    QString check() override;
    void store(bvPreferences& preferences) const override;

private:
    using Mappings = std::vector<std::pair<std::u16string, std::u16string>>;
    // The table's rows in their stored form; blank rows are left out. On a
    // refusal the culprit cell is made current and the reason returned.
    QString readDrives(Mappings& drives) const;
    QString readShares(Mappings& shares) const;
    void addRow(QTableWidget* table);
    void browseFolder(QTableWidget* table);

    QTableWidget* drives_;
    QTableWidget* shares_;
    QLabel* environment_;
};

class bvprefxResetPreferences : public bvPreferencePage {
    Q_OBJECT
public:
    explicit bvprefxResetPreferences(QWidget* parent = nullptr);
    void load(const bvPreferences&) override {}
    void store(bvPreferences&) const override {}

signals:
    // The settings were deleted and the preferences are the defaults.
    void preferencesReset();

private:
    void askToReset();
};

class bvPreferenceDialog : public QDialog {
    Q_OBJECT
public:
    explicit bvPreferenceDialog(QWidget* parent = nullptr);

    QStackedWidget& Pages() { return *pages_; }
    void ShowPage(int index);
    template <typename Page> Page* FindPage() const {
        for (bvPreferencePage* page : pageList_) {
            if (auto* found = qobject_cast<Page*>(page)) {
                return found;
            }
        }
        return nullptr;
    }

    void accept() override;

private:
    void LoadPages();

    QTreeWidget* tree_;
    QLabel* heading_;
    QStackedWidget* pages_;
    std::vector<bvPreferencePage*> pageList_;
};

// Opens the dialog (one at a time) over the window, and returns it.
bvPreferenceDialog* ShowPreferences(QWidget* parent);
