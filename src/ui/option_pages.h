// The option pages of a profile window: a tree of page titles and one small
// page per group of options of the profile's active option set. Every change
// is written into the profile at once; the window records it for Undo and
// updates its views with the hint the change calls for.
#pragma once

#include "profile/backup_profile.h"

#include <QDialog>
#include <QWidget>
#include <array>
#include <utility>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

enum class bvExchange { Load, Save };
// Typing in one text field is one change for Undo until the field is left.
enum class bvChangeKind { Click, Typing };

// One page (or the whole area): moves its values between its controls and
// the profile, and tells its owner when the user changed any of them.
class bvOptionGroup : public QWidget {
    Q_OBJECT

public:
    explicit bvOptionGroup(const QString& title, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    void load(bvxBackupProfile& profile, bvxCopyOptions& options);
    virtual void exchange(bvExchange direction, bvxBackupProfile& profile,
                          bvxCopyOptions& options) = 0;

signals:
    void changed(QObject* control, bvChangeKind kind);

protected:
    void notify(QObject* control, bvChangeKind kind = bvChangeKind::Click);
    bool loading() const { return loading_; }
    QCheckBox* addCheck(const char* name, const QString& text);
    // The check box of a switch of the option table, named as the table
    // names it; exchangeSwitches loads or stores every one, in this order.
    void addSwitch(bool bvxCopyOptions::*field, const QString& text);
    void exchangeSwitches(bvExchange direction, bvxCopyOptions& options);
    // A radio button whose group id is the value it stands for.
    QAbstractButton* addChoice(QButtonGroup* group, int value, const char* name,
                               const QString& text, const QString& description = {});
    QButtonGroup* newChoices(const char* name);
    QLineEdit* addNumber(const char* name, const QString& before, const QString& after);
    QLabel* addNote(const QString& text);

private:
    QString title_;
    bool loading_ = false;
    std::vector<std::pair<QCheckBox*, bool bvxCopyOptions::*>> switches_;
};

class bvcpRunOptions : public bvOptionGroup {
    Q_OBJECT
public:
    explicit bvcpRunOptions(QWidget* parent = nullptr);
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
    QCheckBox* minimized_;
    bool shownMinimized_ = false;
};

class bvcpComments : public bvOptionGroup {
    Q_OBJECT
public:
    explicit bvcpComments(QWidget* parent = nullptr);
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
    QPlainTextEdit* text_;
};

class bvcpWarningOptions : public bvOptionGroup {
    Q_OBJECT
public:
    explicit bvcpWarningOptions(QWidget* parent = nullptr);
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
    QButtonGroup* ignore_;
};

class bvcpAttributeOptions : public bvOptionGroup {
    Q_OBJECT
public:
    explicit bvcpAttributeOptions(QWidget* parent = nullptr);
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
};

class bvcpLogOptions : public bvOptionGroup {
    Q_OBJECT
public:
    explicit bvcpLogOptions(QWidget* parent = nullptr);
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
    void browse();
    void enableFields();

    QButtonGroup* useProfileName_;
    QLineEdit* log_;
    QPushButton* browse_;
    QButtonGroup* allMessages_;
    QCheckBox* limit_;
    QLineEdit* limitSize_;
};

class bvcpCopyOptions : public bvOptionGroup {
    Q_OBJECT
public:
    explicit bvcpCopyOptions(QWidget* parent = nullptr);
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
    void enableFields();

    QCheckBox* keepVersions_ = nullptr;
    QLineEdit* versionDays_ = nullptr;
    QLineEdit* versionCount_ = nullptr;
};

class bvcpDateOptions : public bvOptionGroup {
    Q_OBJECT
public:
    explicit bvcpDateOptions(QWidget* parent = nullptr);
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
    void checkOrder();
    void enableFields();

    QCheckBox* useFrom_;
    QDateEdit* fromDate_;
    QTimeEdit* fromTime_;
    QCheckBox* useTo_;
    QDateEdit* toDate_;
    QTimeEdit* toTime_;
};

class bvcpWildcardIncludeExclude : public bvOptionGroup {
    Q_OBJECT
public:
    enum class List { Include, Exclude };
    bvcpWildcardIncludeExclude(List list, QWidget* parent = nullptr);
    void setOther(bvcpWildcardIncludeExclude* other) { other_ = other; }
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
    void add();
    void remove();
    QString listName() const;

    List which_;
    bvcpWildcardIncludeExclude* other_ = nullptr;
    QLineEdit* edit_;
    QListWidget* list_;
};

class bvcpWildcardInclude : public bvcpWildcardIncludeExclude {
    Q_OBJECT
public:
    explicit bvcpWildcardInclude(QWidget* parent = nullptr)
        : bvcpWildcardIncludeExclude(List::Include, parent) {}
};

class bvcpWildcardExclude : public bvcpWildcardIncludeExclude {
    Q_OBJECT
public:
    explicit bvcpWildcardExclude(QWidget* parent = nullptr)
        : bvcpWildcardIncludeExclude(List::Exclude, parent) {}
};

class bvcpFilenameOptions : public bvOptionGroup {
    Q_OBJECT
public:
    explicit bvcpFilenameOptions(QWidget* parent = nullptr);
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
    void showExample();

    QButtonGroup* mode_;
    QLabel* exampleSource_;
    QLabel* exampleTarget_;
    bool restore_ = false;
};

class bvcpCompressionOptions : public bvOptionGroup {
    Q_OBJECT
public:
    explicit bvcpCompressionOptions(QWidget* parent = nullptr);
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
    QButtonGroup* compression_;
};

class bvcpRegistryOptions : public bvOptionGroup {
    Q_OBJECT
public:
    explicit bvcpRegistryOptions(QWidget* parent = nullptr);
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
    QButtonGroup* registry_;
};

class bvcpDeleteOptions : public bvOptionGroup {
    Q_OBJECT
public:
    explicit bvcpDeleteOptions(QWidget* parent = nullptr);
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
    void majorChosen();
    void enableFields();

    QCheckBox* deleteOrphans_;
    QButtonGroup* extent_;
    QCheckBox* deleteExcluded_;
    QCheckBox* budget_;
    QLineEdit* budgetShare_;
    QLineEdit* budgetMinimum_;
};

class bvcpBackupTypeOptions : public bvOptionGroup {
    Q_OBJECT
public:
    explicit bvcpBackupTypeOptions(QWidget* parent = nullptr);
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
    QButtonGroup* type_;
};

class bvcpOTMOptions : public bvOptionGroup {
    Q_OBJECT
public:
    explicit bvcpOTMOptions(QWidget* parent = nullptr);
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;

private:
    void browse();
    void enableFields();

    QCheckBox* use_;
    QButtonGroup* defaults_;
    QLineEdit* quietTime_;
    QLineEdit* quietTimeout_;
    QLineEdit* cacheSize_;
    QLineEdit* cache_;
    QPushButton* browse_;
};

// The question before "Major Delete" is turned on.
class bvWarnBeforeMajorDelete : public QDialog {
    Q_OBJECT
public:
    explicit bvWarnBeforeMajorDelete(QWidget* parent);
};

// The area below the copy attribute bar: the heading, the tree of page
// titles and the page chosen in it.
class bvCopyOptionsSubDialog : public bvOptionGroup {
    Q_OBJECT

public:
    enum Page : int {
        RunOptions,
        Comments,
        WarningOptions,
        AttributeOptions,
        LogOptions,
        CopyOptions,
        DateOptions,
        WildcardInclude,
        WildcardExclude,
        FilenameOptions,
        CompressionOptions,
        RegistryOptions,
        DeleteOptions,
        BackupTypeOptions,
        OTMOptions,
        PageCount
    };
    // Update hints sent with a change.
    static constexpr int kHintChanged = 1;
    static constexpr int kHintNameMode = 33;
    static constexpr int kHintSelection = 65;

    bvCopyOptionsSubDialog(bvxBackupProfile& profile, QWidget* parent);
    ~bvCopyOptionsSubDialog() override;

    // The controls again from the active option set (after the direction,
    // Undo or an import changed the profile).
    void load();
    void exchange(bvExchange direction, bvxBackupProfile& profile,
                  bvxCopyOptions& options) override;
    void showPage(Page page);
    Page shownPage() const;
    bvOptionGroup* page(Page page) const { return pages_[page]; }
    QTreeWidget* titles() const { return titles_; }

signals:
    // Before the profile takes a change, so the window can keep the old state.
    void aboutToChange();
    void optionsChanged(int hint);

private:
    void makePages();
    void addTitles();
    int titlesWidthNeeded() const;
    void pageChanged(QObject* control, bvChangeKind kind);

    bvxBackupProfile& profile_;
    QLabel* heading_;
    QTreeWidget* titles_;
    QStackedWidget* stack_;
    std::array<bvOptionGroup*, PageCount> pages_{};
    std::array<QTreeWidgetItem*, PageCount> items_{};
    QObject* typingIn_ = nullptr;
    QMetaObject::Connection focusWatch_;
    bool saving_ = false;
};

// Whether this platform can change the compression of files (the page is
// offered only then).
bool FileCompressionAvailable();
