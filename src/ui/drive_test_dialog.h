// The drive test dialog: a drive or folder to test, the test run on a worker
// thread of its own (the window stays usable, and closing it while a test
// runs lets the test finish and clean up on its own), and the report.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QPushButton;
class QTextEdit;

class bvDriveTestDialog : public QDialog {
    Q_OBJECT

public:
    explicit bvDriveTestDialog(QWidget* parent = nullptr);

    QComboBox* PathField() const { return path_; }
    QPushButton* BrowseButton() const { return browse_; }
    QPushButton* TestButton() const { return test_; }
    QPushButton* CloseButton() const { return close_; }
    QTextEdit* ReportArea() const { return report_; }
    bool IsTesting() const { return testing_; }

    // Tests the drive of the path field; with an empty field it only beeps.
    void Test();

    // The drives and the mounted volumes a user may test, as program paths.
    static QStringList Volumes();

signals:
    void testFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Browse();
    void UpdateTestButton();
    void ShowResult(const QString& report);

    QComboBox* path_;
    QPushButton* browse_;
    QPushButton* test_;
    QPushButton* close_;
    QTextEdit* report_;
    bool testing_ = false;
};

// "&Drive Test..." of a profile window.
bvDriveTestDialog* ShowDriveTestDialog(QWidget* parent);
