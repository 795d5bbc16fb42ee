// The report dialog of a profile (what to report, where to, and the start of
// the report run in a progress window) and the log options dialog it opens.
// Neither dialog runs anything itself: the run is the progress window's.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class bvMainFrame;
class bvProgressWindow;
class bvcpLogOptions;
class bvxBackupProfile;

class bvProfileReportDialog : public QDialog {
    Q_OBJECT

public:
    // `save` saves the profile and says whether it succeeded; it is called
    // before the run when the profile has unsaved changes.
    bvProfileReportDialog(bvxBackupProfile& profile, std::function<bool()> save,
                          QWidget* parent = nullptr);

    QRadioButton* ListButton() const { return list_; }
    QRadioButton* CompareButton() const { return compare_; }
    QCheckBox* DifferencesBox() const { return differences_; }
    QRadioButton* TextButton() const { return text_; }
    QRadioButton* HtmlButton() const { return html_; }
    QRadioButton* LogButton() const { return log_; }
    QPushButton* LogOptionsButton() const { return logOptions_; }
    QLineEdit* FileField() const { return file_; }
    QPushButton* BrowseButton() const { return browse_; }
    QCheckBox* AutoOpenBox() const { return autoOpen_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* CancelButton() const { return cancel_; }

    void Start();

signals:
    // The report run has started in this progress window; the dialog closes.
    void reportStarted(bvProgressWindow* window);

private:
    void OutputChanged();
    void Browse();
    void ShowLogOptions();
    void ShowError(const QString& text);
    int ChosenOutput() const;

    bvxBackupProfile& profile_;
    std::function<bool()> save_;
    QRadioButton* list_;
    QRadioButton* compare_;
    QCheckBox* differences_;
    QRadioButton* text_;
    QRadioButton* html_;
    QRadioButton* log_;
    QPushButton* logOptions_;
    QLineEdit* file_;
    QPushButton* browse_;
    QCheckBox* autoOpen_;
    QPushButton* start_;
    QPushButton* cancel_;
};

// The log settings of the profile's backup option set, in the same pane as
// the profile window's option pages show them.
class bvLogOptionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit bvLogOptionsDialog(bvxBackupProfile& profile, QWidget* parent = nullptr);

    bvcpLogOptions* Pane() const { return pane_; }
    void accept() override;

private:
    bvxBackupProfile& profile_;
    bvcpLogOptions* pane_;
};

// "&Report..." of a profile window.
bvProfileReportDialog* ShowReportDialog(bvMainFrame* frame);

// The report file name with the extension of an output (".html", ".txt" or
// ".bul" for the log); an empty name stays empty.
QString WithReportExtension(const QString& name, int output);
